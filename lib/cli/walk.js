'use strict';
// The files that info and validate look at: each FILE as given, and for a
// folder the files below it whose names end in one of the extensions, as
// linters and formatters walk folders. Links to files are followed, links
// to folders are not (so a link cannot lead the walk in a circle); FIFOs,
// sockets and devices found in a folder are passed over.

const fs = require('node:fs');
const { describeFailure } = require('./io');

const SLASH = Buffer.from('/');

// A path as a string where its bytes are UTF-8, else as the Buffer itself,
// which the fs functions take as it is: a name that is not UTF-8 would
// not survive the round trip through a string.
function asPath(bytes) {
  const text = bytes.toString();
  return Buffer.from(text).equals(bytes) ? text : bytes;
}

function isFolder(file) {
  try {
    return fs.statSync(file).isDirectory();
  } catch {
    return false; // the task reports why it cannot be read
  }
}

// What a folder entry is: 'file', 'folder' or null (anything else, or a
// link to anything but a regular file). A link that leads nowhere counts
// as a file, so that the run says so.
function kindOf(dirent, full) {
  let stat = dirent;
  if (dirent.isSymbolicLink()) {
    try {
      return fs.statSync(full).isFile() ? 'file' : null;
    } catch {
      return 'file';
    }
  }
  if (!dirent.isFile() && !dirent.isDirectory()) { // the file system did not say (DT_UNKNOWN)
    try {
      stat = fs.lstatSync(full);
    } catch {
      return null;
    }
    if (stat.isSymbolicLink()) return kindOf(stat, full);
  }
  if (stat.isDirectory()) return 'folder';
  return stat.isFile() ? 'file' : null;
}

// Pushes onto `out` the files below `folder` whose names end in one of
// `endings` (Buffers, such as ".json"), in the byte order of their paths
// (as LC_ALL=C sort orders them). A folder that cannot be read is pushed,
// in its place in that order, with its error. The walk keeps its own
// stack: a deep tree cannot overflow the call stack.
function walkFolder(folder, endings, out) {
  let root = Buffer.from(folder);
  while (root.length > 1 && root[root.length - 1] === 0x2f) root = root.subarray(0, -1);
  const found = [];
  const stack = [root];
  while (stack.length) {
    const dir = stack.pop();
    let entries;
    try {
      entries = fs.readdirSync(asPath(dir), { withFileTypes: true, encoding: 'buffer' });
    } catch (err) {
      found.push({ path: dir, error: { message: describeFailure(err), code: err.code } });
      continue;
    }
    const prefix = dir.length === 1 && dir[0] === 0x2f ? dir : Buffer.concat([dir, SLASH]);
    for (const dirent of entries) {
      const full = Buffer.concat([prefix, dirent.name]);
      const kind = kindOf(dirent, asPath(full));
      if (kind === 'folder') stack.push(full);
      else if (kind === 'file' && endings.some((e) => endsWith(dirent.name, e))) found.push({ path: full });
    }
  }
  found.sort((a, b) => Buffer.compare(a.path, b.path));
  for (const { path, error } of found) out.push(error ? { file: asPath(path), error } : { file: asPath(path) });
}

const endsWith = (name, ending) => name.length >= ending.length && name.subarray(name.length - ending.length).equals(ending);

module.exports = { walkFolder, isFolder };
