#!/usr/bin/env node
// npm's install step. In a source checkout it always builds, tests included.
// Installed as a dependency it builds only when a shipped binary of every
// addon fails to load here, or when asked to: PACKSPAN_BUILD_FROM_SOURCE=1,
// or npm's --build-from-source flag.
'use strict';

const path = require('node:path');
const { load, prebuilt, ADDONS } = require('../lib/load.js');
const { build } = require('./build.js');

const root = path.resolve(__dirname, '..');
const checkout = !root.split(path.sep).includes('node_modules');
const asked = ['1', 'true'].includes(process.env.PACKSPAN_BUILD_FROM_SOURCE)
  || process.env.npm_config_build_from_source === 'true';

function shippedBinariesLoad() {
  for (const name of ADDONS) {
    const files = prebuilt(name);
    if (files.length === 0) {
      console.log(`packspan: no prebuilt '${name}' for ${process.platform}-${process.arch}; building from source`);
      return false;
    }
    try {
      // Only the shipped files: a build/ left from an earlier build is not asked.
      require(files[0]);
    } catch (err) {
      console.log(`packspan: the prebuilt ${files[0]} does not load (${err.message.split('\n')[0]}); building from source`);
      return false;
    }
  }
  return true;
}

if (!checkout && !asked && shippedBinariesLoad()) {
  console.log(`packspan: using the prebuilt addons for ${process.platform}-${process.arch}`);
} else {
  build([]);
  // What was built must load, or the install fails here instead of at the first require.
  for (const name of ADDONS) load(name);
}
