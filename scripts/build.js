#!/usr/bin/env node
// Configures and builds the addons with CMake into build/ (or $PACKSPAN_BUILD_DIR).
// Extra arguments are passed to the configure step, e.g.
//   PACKSPAN_BUILD_DIR=build-asan node scripts/build.js -DPACKSPAN_SANITIZE=ON
// The C++ tests and fuzz replayers are built in a source checkout (a folder
// that is not inside node_modules) and left out of an install as a dependency;
// -DPACKSPAN_TESTS=ON or OFF among the arguments decides instead.
// The build runs CMAKE_BUILD_PARALLEL_LEVEL jobs when that is set, else one
// per core.
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..');

const CMAKE_MIN = [3, 25];
// The oldest compilers whose C++20 support builds the sources.
const COMPILERS_MIN = { GNU: 10, Clang: 12 };

function fail(lines) {
  console.error(['packspan: cannot build the native addon from source.', ...lines].join('\n  '));
  process.exit(1);
}

// The Node-API headers: those installed next to the running node, else the
// node-api-headers package if it is installed.
function nodeApiIncludeDir() {
  const beside = path.join(path.dirname(path.dirname(process.execPath)), 'include', 'node');
  if (fs.existsSync(path.join(beside, 'node_api.h'))) return beside;
  try {
    const dir = path.join(path.dirname(require.resolve('node-api-headers/package.json', { paths: [root] })), 'include');
    if (fs.existsSync(path.join(dir, 'node_api.h'))) return dir;
  } catch {
    // not installed
  }
  return null;
}

function onPath(cmd) {
  if (path.isAbsolute(cmd)) return fs.existsSync(cmd) ? cmd : null;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    if (!dir) continue;
    const file = path.join(dir, cmd);
    try {
      fs.accessSync(file, fs.constants.X_OK);
      return file;
    } catch {
      // not here
    }
  }
  return null;
}

function capture(cmd, args) {
  const r = spawnSync(cmd, args, { encoding: 'utf8' });
  return r.status === 0 ? r.stdout : '';
}

// What the build needs, each checked before CMake runs so that a missing one
// is named with the version needed and how to get it.
function checkTools() {
  const cmake = onPath('cmake');
  const version = cmake && /cmake version (\d+)\.(\d+)/.exec(capture(cmake, ['--version']));
  if (!version || +version[1] < CMAKE_MIN[0] || (+version[1] === CMAKE_MIN[0] && +version[2] < CMAKE_MIN[1])) {
    fail([
      `CMake ${CMAKE_MIN.join('.')} or later is needed; ${version ? `found ${version[1]}.${version[2]}` : 'no cmake on the PATH'}.`,
      'Debian and Ubuntu: apt-get install cmake; elsewhere see https://cmake.org/download/ (or pip install cmake).',
    ]);
  }
  if (!onPath('make') && !onPath('ninja') && !process.env.CMAKE_GENERATOR) {
    fail(['A build tool is needed: make (Debian and Ubuntu: apt-get install make) or ninja with CMAKE_GENERATOR=Ninja.']);
  }
  const cxx = process.env.CXX || ['c++', 'g++', 'clang++'].find(onPath);
  const banner = cxx && onPath(cxx.split(' ')[0]) ? capture(cxx.split(' ')[0], ['--version']) : '';
  const family = /clang/i.test(banner) ? 'Clang' : /\b(g\+\+|gcc|GCC|Free Software Foundation)\b/.test(banner) ? 'GNU' : null;
  const major = /(\d+)\.\d+(\.\d+)?/.exec(banner);
  const needed = 'a C++20 compiler is needed: g++ 10 or clang++ 12 or later (Debian and Ubuntu: apt-get install g++)';
  if (!banner) fail([`No C++ compiler found (${process.env.CXX ? `CXX=${process.env.CXX} does not run` : 'none of c++, g++, clang++ on the PATH'}):`, needed + '.']);
  if (family && major && +major[1] < COMPILERS_MIN[family]) {
    fail([`${cxx} is ${family === 'GNU' ? 'g++' : 'clang++'} ${major[1]}; ${needed}.`]);
  }
  const include = nodeApiIncludeDir();
  if (!include) {
    fail([
      `The Node-API headers (node_api.h, Node-API version 8 or later) are not next to ${process.execPath}.`,
      'Debian and Ubuntu: apt-get install libnode-dev; or, in this project: npm install node-api-headers.',
    ]);
  }
  return { cmake, include };
}

function run(cmd, args) {
  console.log(`> ${cmd} ${args.join(' ')}`);
  const r = spawnSync(cmd, args, { cwd: root, stdio: 'inherit' });
  if (r.error) fail([`${cmd} did not run: ${r.error.message}`]);
  if (r.status !== 0) process.exit(r.status ?? 1);
}

function build(extraArgs) {
  const { cmake, include } = checkTools();
  const buildDir = path.resolve(root, process.env.PACKSPAN_BUILD_DIR || 'build');
  const checkout = !root.split(path.sep).includes('node_modules');
  const tests = extraArgs.some((a) => a.startsWith('-DPACKSPAN_TESTS=')) ? [] : [`-DPACKSPAN_TESTS=${checkout ? 'ON' : 'OFF'}`];
  run(cmake, ['-S', root, '-B', buildDir, '-DCMAKE_BUILD_TYPE=Release', `-DNODE_API_INCLUDE_DIR=${include}`,
    ...tests, ...extraArgs]);
  // cmake --build reads CMAKE_BUILD_PARALLEL_LEVEL itself; -j would override it.
  const jobs = process.env.CMAKE_BUILD_PARALLEL_LEVEL ? []
    : ['-j', String(os.availableParallelism ? os.availableParallelism() : os.cpus().length)];
  run(cmake, ['--build', buildDir, ...jobs]);
  return buildDir;
}

module.exports = { build };

if (require.main === module) build(process.argv.slice(2));
