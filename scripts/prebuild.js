#!/usr/bin/env node
// npm's prepack step: builds every addon for shipping and puts it into
// prebuilds/PLATFORM-ARCH/NAME.napi[.LIBC].node, which lib/load.js picks.
// The build is the addons alone, for baseline x86-64 (the fast paths are
// chosen at run time), with the C++ runtime linked in; on linux-x64 also
// for linux-arm64, cross-built with Debian's g++-aarch64-linux-gnu
// (cmake/aarch64-linux-gnu.cmake), for baseline ARMv8-A (NEON), so that
// the package ships both. On Linux it then checks that each binary is for
// its architecture, needs no libstdc++ (libgcc_s, whose interface has not
// changed since GCC 4.2, is allowed) and no glibc symbol newer than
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

function objdump(args, file, tools = '') {
  const r = spawnSync(`${tools}objdump`, [...args, file], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`objdump ${args.join(' ')} ${file} failed: ${r.error ? r.error.message : r.stderr}`);
  return r.stdout;
}

// The libraries a binary loads, the newest glibc symbol version it needs,
// and the machine it is for (as readelf names it).
function linkage(file, tools) {
  const needed = [...objdump(['-p'], file, tools).matchAll(/^\s*NEEDED\s+(\S+)/gm)].map((m) => m[1]);
  const versions = [...objdump(['-T'], file, tools).matchAll(/\bGLIBC_(\d+(?:\.\d+)+)\b/g)].map((m) => m[1]);
  const glibc = versions.reduce((max, v) => (versionLess(max, v) ? v : max), '0');
  const header = spawnSync(`${tools}readelf`, ['-h', file], { encoding: 'utf8' }).stdout || '';
  const machine = (/^\s*Machine:\s*(.+?)\s*$/m.exec(header) || [])[1];
  return { needed, glibc, machine };
}

// What each shipped architecture is built with: the compiler's baseline
// for it, and for another architecture than this machine's, the toolchain
// file and the tools that read its binaries.
const TARGETS = {
  x64: { flags: '-march=x86-64 -mtune=generic', machine: 'Advanced Micro Devices X86-64', tools: '' },
  arm64: {
    flags: '-march=armv8-a', machine: 'AArch64', tools: 'aarch64-linux-gnu-',
    toolchain: path.join(root, 'cmake', 'aarch64-linux-gnu.cmake'),
    missing: 'Debian and Ubuntu: apt-get install g++-aarch64-linux-gnu',
  },
};

function onPath(cmd) {
  return (process.env.PATH || '').split(path.delimiter).some((dir) => dir && fs.existsSync(path.join(dir, cmd)));
}

// Builds the addons for `arch` into prebuilds/linux-ARCH (or this
// platform's folder), checked as above.
function prebuild(arch, dir) {
  const t = TARGETS[arch] || { flags: '', tools: '' };
  const cross = arch !== process.arch;
  if (cross && !onPath(`${t.tools}g++`)) {
    throw new Error(`the ${process.platform}-${arch} addons are cross-built with ${t.tools}g++, which is not on the PATH (${t.missing})`);
  }
  process.env.PACKSPAN_BUILD_DIR = dir;
  // CMAKE_CXX_FLAGS is set, so that CXXFLAGS from the environment (-march=native, say) stay out.
  const buildDir = build(['-DPACKSPAN_TESTS=OFF', '-DPACKSPAN_SANITIZE=OFF', `-DCMAKE_CXX_FLAGS=${t.flags}`,
    ...(cross ? [`-DCMAKE_TOOLCHAIN_FILE=${t.toolchain}`] : [])]);

  // Every addon the build made must be one the loader knows, or it would ship unused.
  const unlisted = fs.readdirSync(buildDir).filter((f) => f.endsWith('.node') && !ADDONS.includes(f.slice(0, -5)));
  if (unlisted.length > 0) throw new Error(`${unlisted.join(', ')} built but not in ADDONS (lib/load.js)`);

  const target = path.join(root, 'prebuilds', `${process.platform}-${arch}`);
  fs.rmSync(target, { recursive: true, force: true });
  fs.mkdirSync(target, { recursive: true });
  const tags = ['napi', ...(libc() ? [libc()] : [])].join('.');
  for (const name of ADDONS) {
    const built = path.join(buildDir, `${name}.node`);
    if (process.platform === 'linux') {
      const { needed, glibc, machine } = linkage(built, cross ? t.tools : '');
      if (t.machine && machine !== t.machine) throw new Error(`${built} is for ${machine}, not ${t.machine}`);
      const runtime = needed.filter((lib) => /^libstdc\+\+\./.test(lib));
      if (runtime.length > 0) throw new Error(`${built} needs ${runtime.join(', ')}; it must link the C++ runtime in`);
      if (versionLess(GLIBC_MAX, glibc)) throw new Error(`${built} needs glibc ${glibc}, newer than ${GLIBC_MAX}`);
      console.log(`${name} (${arch}): loads ${needed.join(', ')}; needs glibc ${glibc} or later`);
    }
    const file = path.join(target, `${name}.${tags}.node`);
    fs.copyFileSync(built, file);
    console.log(`prebuilt ${path.relative(root, file)}`);
  }
}

const buildRoot = process.env.PACKSPAN_PREBUILD_DIR || path.join(root, 'build-prebuild');
prebuild(process.arch, buildRoot);
if (process.platform === 'linux' && process.arch === 'x64') prebuild('arm64', `${buildRoot}-arm64`);
