'use strict';
// Reading inputs and writing results for the command line: files or
// standard input in, standard output or a file replaced whole out.

const fs = require('node:fs');
const path = require('node:path');
const crypto = require('node:crypto');

// A failure the command reports with a message and exit code 1 (an input
// that is missing, unreadable or invalid, a path not found); usage errors
// are UsageError, exit code 2.
class CommandError extends Error {}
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
  ERR_FS_FILE_TOO_LARGE: 'file is too large to read',
};

function describeFailure(err) {
  return FAILURES[err.code] ?? err.message;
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
    throw new CommandError(`${file}: ${describeFailure(err)}`);
  }
}

// Replaces FILE by `bytes` so that readers see either the old text or the
// new one, never part of it: the bytes go to a new file in the same folder
// (so the rename stays on one file system), are flushed to the disk, and
// the new file is renamed over the old one, keeping its permission bits
// and, where allowed, its owner.
// A symbolic link is followed: the file it points to is replaced and the
// link stays.
function writeInPlace(file, bytes) {
  let target;
  let stat;
  try {
    target = fs.realpathSync(file);
    stat = fs.statSync(target);
  } catch (err) {
    throw new CommandError(`${file}: ${describeFailure(err)}`);
  }
  const dir = path.dirname(target);
  const temp = path.join(dir, `.${path.basename(target)}.${process.pid}.${crypto.randomBytes(6).toString('hex')}.tmp`);
  let fd;
  try {
    const mode = stat.mode & 0o7777;
    fd = fs.openSync(temp, 'wx', mode);
    for (let done = 0; done < bytes.length;) done += fs.writeSync(fd, bytes, done, bytes.length - done, done);
    fs.fchmodSync(fd, mode); // the umask may have narrowed the mode at creation
    try {
      fs.fchownSync(fd, stat.uid, stat.gid); // keeps the owner where this user may (root, say)
    } catch {
      // not allowed: the new file is this user's, as with any editor
    }
    fs.fsyncSync(fd);
    fs.closeSync(fd);
    fd = undefined;
    fs.renameSync(temp, target);
  } catch (err) {
    if (fd !== undefined) fs.closeSync(fd);
    fs.rmSync(temp, { force: true });
    throw new CommandError(`${file}: cannot write: ${describeFailure(err)}`);
  }
}

module.exports = { CommandError, UsageError, readInput, writeInPlace, describeFailure };
