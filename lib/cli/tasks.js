'use strict';
// The work done for one file by `info` and `validate`, on the main thread
// or on a worker thread: read the bytes, answer with a plain object that
// can cross to the main thread (no bytes, no class instances).

const fs = require('node:fs');
const { Package } = require('../native');
const { describeFailure } = require('./io');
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

// The tasks keep nothing of the bytes they are given (a Package copies
// them), so each thread reads every file into one buffer of its own,
// grown as needed: a fresh buffer per file costs the page faults of its
// memory, about half the time of a run. Files larger than this get a
// buffer of their own, dropped after.
const KEEP_AT_MOST = 64 << 20;
let scratch = Buffer.alloc(0);

// The whole file, read into the scratch buffer where it fits; the view is
// valid until the next call.
function readWhole(file) {
  const fd = fs.openSync(file, 'r');
  try {
    const stat = fs.fstatSync(fd);
    if (!stat.isFile()) return fs.readFileSync(fd); // a directory fails here, a pipe has no size
    const want = stat.size + 1; // a byte more than the size, so that the end is met at once
    let buf;
    if (want > KEEP_AT_MOST) {
      buf = Buffer.allocUnsafe(want);
    } else {
      if (scratch.length < want) scratch = Buffer.allocUnsafe(Math.min(KEEP_AT_MOST, Math.max(want, scratch.length * 2)));
      buf = scratch;
    }
    let length = 0;
    for (;;) { // to the end of the file, which may have grown since fstat
      if (length === buf.length) {
        const bigger = Buffer.allocUnsafe(buf.length * 2);
        buf.copy(bigger, 0, 0, length);
        buf = bigger;
      }
      const n = fs.readSync(fd, buf, length, buf.length - length, null);
      if (n === 0) break;
      length += n;
    }
    return buf.subarray(0, length);
  } finally {
    fs.closeSync(fd);
  }
}

// Runs task `name` on one input of the pool: { file, bytes? , error? },
// the bytes given or else the file's; an input that comes with an error
// (a folder of the walk that could not be read) has that for its result.
function runTask(name, { file, bytes, error }) {
  if (error !== undefined) return { error };
  let buf = bytes;
  if (buf === undefined) {
    try {
      buf = readWhole(file);
    } catch (err) {
      return { error: { message: describeFailure(err), code: err.code } };
    }
  }
  return TASKS[name](buf);
}

module.exports = { runTask };
