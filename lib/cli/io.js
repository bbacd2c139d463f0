'use strict';
// Reading inputs and writing results for the command line: files or
// standard input in, standard output or a file replaced whole out, and
// the exit statuses that tell the failures apart.

const fs = require('node:fs');
const fsp = require('node:fs/promises');
const path = require('node:path');
const crypto = require('node:crypto');
const { labelOf, escaped } = require('./text');

// Exit statuses. With several files the highest one wins.
const EXIT = {
  OK: 0, // done, or true
  ABSENT: 1, // no value at the path, or false
  USAGE: 2, // the command line is wrong
  INPUT: 3, // an input that cannot be read, is not valid, or is not a regular file where one is needed
  OUTPUT: 4, // an output that cannot be written (a full disk, a failed rename)
  INTERNAL: 70, // a fault of packspan's own (EX_SOFTWARE), never taken for an answer
};

// A failure the command reports with its message and exit status (INPUT
// unless said otherwise); usage errors are UsageError.
class CommandError extends Error {
  constructor(message, status = EXIT.INPUT) {
    super(message);
    this.status = status;
  }
}
class UsageError extends Error {}

// What the operating system's error codes mean, in the words the usual
// tools use.
const FAILURES = {
  ENOENT: 'no such file or directory',
  EISDIR: 'is a directory',
  EACCES: 'permission denied',
  EPERM: 'operation not permitted',
  ENOTDIR: 'not a directory',
  ELOOP: 'too many levels of symbolic links',
  ENAMETOOLONG: 'file name too long',
  EMFILE: 'too many open files',
  ENOSPC: 'no space left on device',
  EDQUOT: 'disk quota exceeded',
  EROFS: 'read-only file system',
  EFBIG: 'file too large',
  EIO: 'input/output error',
  EBUSY: 'device or resource busy',
  ERR_FS_FILE_TOO_LARGE: 'file is too large to read',
};

function describeFailure(err) {
  return FAILURES[err.code] ?? escaped(err.message);
}

async function readStdin() {
  const chunks = [];
  for await (const chunk of process.stdin) chunks.push(chunk);
  return Buffer.concat(chunks);
}

// The bytes of FILE, '-' meaning standard input. Throws CommandError with
// the file's name and the reason.
async function readInput(file) {
  if (file === '-') return readStdin();
  try {
    return fs.readFileSync(file);
  } catch (err) {
    throw new CommandError(`${labelOf(file)}: ${describeFailure(err)}`);
  }
}

// Throws unless FILE (a link followed) is a regular file: what --in-place
// can replace. A FIFO or a device would be read, then replaced by a
// regular file, and /dev/stdin has no folder to write the new file to.
function needRegularFile(file) {
  let stat;
  try {
    stat = fs.statSync(file);
  } catch (err) {
    throw new CommandError(`${labelOf(file)}: ${describeFailure(err)}`);
  }
  if (stat.isDirectory()) throw new CommandError(`${labelOf(file)}: is a directory`);
  if (!stat.isFile()) throw new CommandError(`${labelOf(file)}: not a regular file, cannot edit it in place`);
}

const NAME_MAX = 255; // bytes in one file name, on Linux's file systems
const CHUNK = 1 << 20; // bytes written at a time, so that a signal is heard between them

// A hidden name beside `target` for the new text: the file's own name
// (cut at a character boundary where it would not fit NAME_MAX), the
// process id and random bytes.
function tempName(target) {
  const suffix = `.${process.pid}.${crypto.randomBytes(6).toString('hex')}.tmp`;
  const base = Buffer.from(path.basename(target));
  let cut = Math.min(base.length, NAME_MAX - 1 - suffix.length);
  while (cut < base.length && cut > 0 && (base[cut] & 0xc0) === 0x80) cut--;
  return path.join(path.dirname(target), `.${base.subarray(0, cut).toString()}${suffix}`);
}

// While `cleanUp` is armed, SIGINT, SIGTERM and SIGHUP run it and then
// kill the process with the same signal, as it would have been without a
// handler, so that a shell sees the command killed by it. Returns the
// function that disarms it.
const SIGNALS = ['SIGINT', 'SIGTERM', 'SIGHUP'];
function onSignals(cleanUp) {
  const disarm = () => {
    for (const signal of SIGNALS) process.removeListener(signal, handler);
  };
  function handler(signal) {
    disarm();
    cleanUp();
    process.kill(process.pid, signal);
  }
  for (const signal of SIGNALS) process.on(signal, handler);
  return disarm;
}

// Replaces FILE by `bytes` so that readers see either the old text or the
// new one, never part of it: the bytes go to a new file in the same folder
// (so the rename stays on one file system), are flushed to the disk, and
// the new file is renamed over the old one. It gets the old one's owner
// where this user may set it (root, say), then its permission bits: in
// that order, since a change of owner clears the set-user-ID and
// set-group-ID bits. A signal on the way removes the new file.
// A symbolic link is followed: the file it points to is replaced and the
// link stays.
async function writeInPlace(file, bytes) {
  let target;
  let stat;
  try {
    target = fs.realpathSync(file);
    stat = fs.statSync(target);
  } catch (err) {
    throw new CommandError(`${labelOf(file)}: ${describeFailure(err)}`);
  }
  if (!stat.isFile()) throw new CommandError(`${labelOf(file)}: not a regular file, cannot edit it in place`);
  const temp = tempName(target);
  const removeTemp = () => {
    try {
      fs.unlinkSync(temp);
    } catch {
      // not made yet, or renamed already
    }
  };
  const disarm = onSignals(removeTemp);
  let handle;
  try {
    handle = await fsp.open(temp, 'wx', 0o600);
    for (let done = 0; done < bytes.length;) {
      const { bytesWritten } = await handle.write(bytes, done, Math.min(CHUNK, bytes.length - done), done);
      done += bytesWritten;
    }
    try {
      await handle.chown(stat.uid, stat.gid);
    } catch {
      // not allowed: the new file is this user's, as with any editor
    }
    await handle.chmod(stat.mode & 0o7777);
    await handle.sync();
    await handle.close();
    handle = undefined;
    await fsp.rename(temp, target);
  } catch (err) {
    if (handle) await handle.close().catch(() => {});
    removeTemp();
    throw new CommandError(`${labelOf(file)}: cannot write: ${describeFailure(err)}`, EXIT.OUTPUT);
  } finally {
    disarm();
  }
}

module.exports = { EXIT, CommandError, UsageError, readInput, needRegularFile, writeInPlace, describeFailure };
