#!/usr/bin/env node
// Configures and builds the addon with CMake into build/ (or $PACKSPAN_BUILD_DIR).
// Extra arguments are passed to the configure step, e.g.
//   PACKSPAN_BUILD_DIR=build-asan node scripts/build.js -DPACKSPAN_SANITIZE=ON
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..');

// Node-API headers: those installed next to the running node, else the
// node-api-headers package if it happens to be installed.
function nodeApiIncludeDir() {
  const beside = path.join(path.dirname(path.dirname(process.execPath)), 'include', 'node');
  if (fs.existsSync(path.join(beside, 'node_api.h'))) return beside;
  try {
    const dir = path.join(path.dirname(require.resolve('node-api-headers/package.json')), 'include');
    if (fs.existsSync(path.join(dir, 'node_api.h'))) return dir;
  } catch {
    // not installed
  }
  return null;
}

function run(cmd, args) {
  console.log(`> ${cmd} ${args.join(' ')}`);
  const r = spawnSync(cmd, args, { cwd: root, stdio: 'inherit' });
  if (r.error) {
    console.error(`cannot run ${cmd}: ${r.error.message}`);
    process.exit(1);
  }
  if (r.status !== 0) process.exit(r.status ?? 1);
}

const include = nodeApiIncludeDir();
if (!include) {
  console.error(`node_api.h not found next to ${process.execPath} nor in node-api-headers`);
  process.exit(1);
}
const buildDir = path.resolve(root, process.env.PACKSPAN_BUILD_DIR || 'build');
const jobs = String(os.availableParallelism ? os.availableParallelism() : os.cpus().length);

run('cmake', ['-S', root, '-B', buildDir, '-DCMAKE_BUILD_TYPE=Release',
  `-DNODE_API_INCLUDE_DIR=${include}`, ...process.argv.slice(2)]);
run('cmake', ['--build', buildDir, '-j', jobs]);
