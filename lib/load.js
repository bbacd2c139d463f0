'use strict';
// Finds and loads the package's native addons by name. In order:
// - PACKSPAN_ADDON, when set: the path of the main addon's .node file
//   (relative to the working folder), a sanitized build say; any other
//   addon is the file NAME.node beside it.
// - build/NAME.node, a build from source (a clone, or an install that built).
// - prebuilds/PLATFORM-ARCH/NAME.TAGS.node, a binary shipped in the package:
//   prebuildify's layout and node-gyp-build's tags (napi; glibc or musl on
//   Linux), so NAME.napi.glibc.node for the linux-x64 one.
// The first file that loads and has the addon's exports wins; if none
// does, the error lists each file tried and why it failed, and how to build
// from source. PACKSPAN_ADDON is checked before anything is loaded: it must
// name a .node file that is a shared object, so that a script or a folder
// named by mistake is never run or taken for the addon.
const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..');
const MAIN = 'packspan';
// Every addon the package ships; the install step and prebuild use this list.
const ADDONS = [MAIN, 'packspan_edit', 'packspan_registry'];
// What each addon exports, checked once it is loaded: a file of another
// addon (the edit helpers' taken for the main one, say) is not taken.
const EXPORTS = {
  [MAIN]: ['getIn', 'hasIn', 'SetPropertyKind', 'DeletePropertyKind', 'detectSetPropertyPosition',
    'detectDeletePropertyPosition', 'Package'],
  packspan_edit: ['locate', 'valueSpan', 'valueSpans', 'layout'],
  packspan_registry: ['indexForChoice', 'readFacts'],
};

// ELF: the magic number, and at offset 16 the file type, ET_DYN (3) for a
// shared object, in the byte order that byte 5 gives (1 little, 2 big).
const ELF_MAGIC = [0x7F, 0x45, 0x4C, 0x46];
const ET_DYN = 3;

// Why `file` cannot be an addon, without loading it; null when it may be.
function notAnAddon(file) {
  if (path.extname(file) !== '.node') return 'is not a .node file';
  let stat;
  try {
    stat = fs.statSync(file);
  } catch (err) {
    return err.code === 'ENOENT' ? 'is not there' : `cannot be read (${err.code})`;
  }
  if (!stat.isFile()) return 'is not a file';
  if (process.platform !== 'linux') return null;
  const head = Buffer.alloc(18);
  let fd;
  try {
    fd = fs.openSync(file, 'r');
    fs.readSync(fd, head, 0, head.length, 0);
  } catch (err) {
    return `cannot be read (${err.code})`;
  } finally {
    if (fd !== undefined) fs.closeSync(fd);
  }
  const type = head[5] === 2 ? head.readUInt16BE(16) : head.readUInt16LE(16);
  if (!ELF_MAGIC.every((b, i) => head[i] === b) || type !== ET_DYN) return 'is not a shared object';
  return null;
}

// The exports of `name` that `exports` lacks.
function missingExports(name, exports) {
  const wanted = EXPORTS[name] || [];
  return wanted.filter((key) => exports === null || typeof exports !== 'object' || !Object.hasOwn(exports, key));
}

let runtimeLibc;
// The C library this process runs on: 'glibc', 'musl', or null off Linux.
function libc() {
  if (runtimeLibc === undefined) {
    runtimeLibc = null;
    if (process.platform === 'linux') {
      const report = process.report && process.report.getReport();
      runtimeLibc = report && report.header && report.header.glibcVersionRuntime ? 'glibc' : 'musl';
    }
  }
  return runtimeLibc;
}

// The shipped binaries for this platform, architecture and C library that
// are named NAME, the most specific first.
function prebuilt(name, root = ROOT) {
  const dir = path.join(root, 'prebuilds', `${process.platform}-${process.arch}`);
  let files;
  try {
    files = fs.readdirSync(dir);
  } catch {
    return [];
  }
  const found = [];
  for (const file of files) {
    const tags = file.split('.');
    if (tags.shift() !== name || tags.pop() !== 'node') continue;
    const fileLibc = tags.find((t) => t === 'glibc' || t === 'musl');
    if (fileLibc && fileLibc !== libc()) continue;
    found.push({ file: path.join(dir, file), specificity: fileLibc ? 1 : 0 });
  }
  return found.sort((a, b) => b.specificity - a.specificity).map((f) => f.file);
}

function candidates(name, root) {
  const override = process.env.PACKSPAN_ADDON;
  if (override) {
    const main = path.resolve(override);
    const why = notAnAddon(main);
    if (why !== null) {
      const err = new Error(`packspan: PACKSPAN_ADDON names ${main}, which ${why}; ` +
        'it must name the main addon\'s .node file (a build of this package)');
      err.code = 'MODULE_NOT_FOUND';
      throw err;
    }
    return [name === MAIN ? main : path.join(path.dirname(main), `${name}.node`)];
  }
  return [path.join(root, 'build', `${name}.node`), ...prebuilt(name, root)];
}

// Loads the addon NAME (packspan, ...) and returns its exports.
function load(name, root = ROOT) {
  const tried = [];
  for (const file of candidates(name, root)) {
    const why = notAnAddon(file);
    if (why !== null) {
      tried.push(why === 'is not there' ? `${file}: not there` : `${file}: ${why}`);
      continue;
    }
    let exports;
    try {
      exports = require(file);
    } catch (err) {
      // The addon loaded and its registration refused (PACKSPAN_KERNELS
      // naming a set this processor lacks): another file would refuse too.
      if (err.code === 'InvalidArg') throw err;
      tried.push(`${file}: ${err.message.split('\n')[0]}`);
      continue;
    }
    const missing = missingExports(name, exports);
    if (missing.length === 0) return exports;
    tried.push(`${file}: loads, but has no ${missing.join(', ')} (not the ${name} addon)`);
  }
  const platform = `${process.platform}-${process.arch}${libc() ? ` (${libc()})` : ''}`;
  const err = new Error(
    `packspan: no native addon '${name}' loads on ${platform}. Tried:\n  ${tried.join('\n  ')}\n` +
    `Build it from source with: node ${path.join(root, 'scripts', 'build.js')}\n` +
    '(CMake 3.25 or later, a C++20 compiler and the Node-API headers are needed).');
  err.code = 'MODULE_NOT_FOUND';
  throw err;
}

module.exports = { load, prebuilt, libc, ADDONS, MAIN };
