'use strict';
// Finds and loads the package's native addons by name. In order:
// - PACKSPAN_ADDON, when set: the path of the main addon's .node file
//   (relative to the working folder), a sanitized build say; any other
//   addon is the file NAME.node beside it.
// - build/NAME.node, a build from source (a clone, or an install that built).
// - prebuilds/PLATFORM-ARCH/NAME.TAGS.node, a binary shipped in the package:
//   prebuildify's layout and node-gyp-build's tags (napi; glibc or musl on
//   Linux), so NAME.napi.glibc.node for the linux-x64 one.
// The first file that loads wins; if none does, the error lists each file
// tried and why it failed, and how to build from source.
const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..');
const MAIN = 'packspan';
// Every addon the package ships; the install step and prebuild use this list.
const ADDONS = [MAIN, 'packspan_edit'];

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
    return [name === MAIN ? main : path.join(path.dirname(main), `${name}.node`)];
  }
  return [path.join(root, 'build', `${name}.node`), ...prebuilt(name, root)];
}

// Loads the addon NAME (packspan, ...) and returns its exports.
function load(name, root = ROOT) {
  const tried = [];
  for (const file of candidates(name, root)) {
    if (!fs.existsSync(file)) {
      tried.push(`${file}: not there`);
      continue;
    }
    try {
      return require(file);
    } catch (err) {
      tried.push(`${file}: ${err.message.split('\n')[0]}`);
    }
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
