'use strict';
// How failures read on the terminal.

const { formatExcerpt, describeError } = require('./excerpt');
const { CommandError } = require('./io');
const { labelOf, escaped } = require('./text');

// `error` as tasks.js describes it: "FILE:LINE:COLUMN: text" and the
// faulty line with its marker, or "FILE: text" for one without a position.
// The text can quote the document (a string where an object was needed),
// so its control characters are escaped; the excerpt shows them as
// pictures.
function formatFailure(label, error) {
  if (error.line === undefined) return `${label}: ${escaped(error.message)}\n`;
  return `${label}:${error.line}:${error.column}: ${escaped(error.message)}\n${formatExcerpt(error)}`;
}

// fn()'s result; an error it throws (bad JSON, a path through a value
// that is not an object) becomes a CommandError that shows where in FILE.
function jsonCall(file, buf, fn) {
  try {
    return fn();
  } catch (err) {
    throw new CommandError(formatFailure(labelOf(file), describeError(err, buf)));
  }
}

module.exports = { formatFailure, jsonCall };
