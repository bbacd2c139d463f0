'use strict';
// The work done for one file by `info` and `validate`, on the main thread
// or on a worker thread: read the bytes, answer with a plain object that
// can cross to the main thread (no bytes, no class instances).

const fs = require('node:fs');
const { Package } = require('../..');
const { describeReadFailure } = require('./io');
const { describeError } = require('./excerpt');

function validate(buf) {
  try {
    new Package(buf); // eslint-disable-line no-new
    return { valid: true };
  } catch (err) {
    return { valid: false, error: describeError(err, buf) };
  }
}

// Length in bytes of the text of the value at `paths`, 0 when absent.
function spanLength(span) {
  return span ? span[1] - span[0] : 0;
}

function info(buf) {
  let pkg;
  let meta;
  try {
    pkg = new Package(buf);
    meta = pkg.getMetaInfo();
  } catch (err) {
    return { error: describeError(err, buf) };
  }
  return {
    name: meta.name ?? null,
    latest: meta.distTags?.latest ?? null,
    versions: meta.versionKeys.length,
    unpublished: meta.isUnpublished,
    size: buf.length,
    versionsSize: spanLength(pkg.getInPosition(['versions'])),
    readmeSize: meta.readme === undefined ? 0 : Buffer.byteLength(meta.readme),
  };
}

const TASKS = { validate, info };

// Runs task `name` on the bytes given, or on the file's bytes.
function runTask(name, file, bytes) {
  let buf = bytes;
  if (buf === undefined) {
    try {
      buf = fs.readFileSync(file);
    } catch (err) {
      return { error: { message: describeReadFailure(err), code: err.code } };
    }
  }
  return TASKS[name](buf);
}

module.exports = { runTask };
