'use strict';
// How failures read on the terminal.

const { formatExcerpt, describeError } = require('./excerpt');
const { CommandError } = require('./io');

// `error` as tasks.js describes it: "FILE:LINE:COLUMN: text" and the
// faulty line with its marker, or "FILE: text" for one without a position.
function formatFailure(label, error) {
  if (error.line === undefined) return `${label}: ${error.message}\n`;
  return `${label}:${error.line}:${error.column}: ${error.message}\n${formatExcerpt(error)}`;
}

// The name a file goes by in messages; '-' is standard input.
const labelOf = (file) => (file === '-' ? '(standard input)' : file);

// A path of keys as the command line shows it: a JSON array, since keys
// may hold dots, spaces or anything else.
const formatPath = (keys) => JSON.stringify(keys);

// fn()'s result; an error it throws (bad JSON, a path through a value
// that is not an object) becomes a CommandError that shows where in FILE.
function jsonCall(file, buf, fn) {
  try {
    return fn();
  } catch (err) {
    throw new CommandError(formatFailure(labelOf(file), describeError(err, buf)));
  }
}

// A string from a document as a line of text shows it: as it is, or, when
// it holds a control character (which a terminal could take as a command),
// in double quotes with every control character as a \u escape.
function shown(text) {
  if (!/[\x00-\x1f\x7f-\x9f]/.test(text)) return text;
  const escaped = text.replace(/["\\\x00-\x1f\x7f-\x9f]/g, (c) => (c === '"' || c === '\\' ? `\\${c}` : `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`));
  return `"${escaped}"`;
}

module.exports = { formatFailure, labelOf, formatPath, jsonCall, shown };
