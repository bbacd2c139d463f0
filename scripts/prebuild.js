#!/usr/bin/env node
// npm's prepack step: builds every addon for shipping and puts it into
// prebuilds/PLATFORM-ARCH/NAME.napi[.LIBC].node, which lib/load.js picks.
// The build is the addons alone, for baseline x86-64 (the fast paths are
// chosen at run time), with the C++ runtime linked in. On Linux it then
// checks that each binary needs no libstdc++ (libgcc_s, whose interface has
// not changed since GCC 4.2, is allowed) and no glibc symbol newer than
// GLIBC_MAX, so that it runs on the machines the README names.
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { ADDONS, libc } = require('../lib/load.js');
const { build } = require('./build.js');

const root = path.resolve(__dirname, '..');
// The newest glibc symbol version a shipped binary may need (README: Install).
const GLIBC_MAX = '2.17';

function versionLess(a, b) {
  const x = a.split('.').map(Number);
  const y = b.split('.').map(Number);
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    if ((x[i] || 0) !== (y[i] || 0)) return (x[i] || 0) < (y[i] || 0);
  }
  return false;
}

function objdump(args, file) {
  const r = spawnSync('objdump', [...args, file], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`objdump ${args.join(' ')} ${file} failed: ${r.error ? r.error.message : r.stderr}`);
  return r.stdout;
}

// The libraries a binary loads and the newest glibc symbol version it needs.
function linkage(file) {
  const needed = [...objdump(['-p'], file).matchAll(/^\s*NEEDED\s+(\S+)/gm)].map((m) => m[1]);
  const versions = [...objdump(['-T'], file).matchAll(/\bGLIBC_(\d+(?:\.\d+)+)\b/g)].map((m) => m[1]);
  const glibc = versions.reduce((max, v) => (versionLess(max, v) ? v : max), '0');
  return { needed, glibc };
}

process.env.PACKSPAN_BUILD_DIR = process.env.PACKSPAN_PREBUILD_DIR || path.join(root, 'build-prebuild');
// CMAKE_CXX_FLAGS is set, so that CXXFLAGS from the environment (-march=native, say) stay out.
const baseline = process.arch === 'x64' ? '-march=x86-64 -mtune=generic' : '';
const buildDir = build(['-DPACKSPAN_TESTS=OFF', '-DPACKSPAN_SANITIZE=OFF', `-DCMAKE_CXX_FLAGS=${baseline}`]);

// Every addon the build made must be one the loader knows, or it would ship unused.
const unlisted = fs.readdirSync(buildDir).filter((f) => f.endsWith('.node') && !ADDONS.includes(f.slice(0, -5)));
if (unlisted.length > 0) throw new Error(`${unlisted.join(', ')} built but not in ADDONS (lib/load.js)`);

const target = path.join(root, 'prebuilds', `${process.platform}-${process.arch}`);
fs.rmSync(target, { recursive: true, force: true });
fs.mkdirSync(target, { recursive: true });
const tags = ['napi', ...(libc() ? [libc()] : [])].join('.');
for (const name of ADDONS) {
  const built = path.join(buildDir, `${name}.node`);
  if (process.platform === 'linux') {
    const { needed, glibc } = linkage(built);
    const runtime = needed.filter((lib) => /^libstdc\+\+\./.test(lib));
    if (runtime.length > 0) throw new Error(`${built} needs ${runtime.join(', ')}; it must link the C++ runtime in`);
    if (versionLess(GLIBC_MAX, glibc)) throw new Error(`${built} needs glibc ${glibc}, newer than ${GLIBC_MAX}`);
    console.log(`${name}: loads ${needed.join(', ')}; needs glibc ${glibc} or later`);
  }
  const file = path.join(target, `${name}.${tags}.node`);
  fs.copyFileSync(built, file);
  console.log(`prebuilt ${path.relative(root, file)}`);
}
