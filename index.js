'use strict';
// The native addon's exports, as they are. PACKSPAN_ADDON may name another
// build of it (a sanitized one, say): the path of a .node file, relative to
// the working folder.
const path = require('node:path');

module.exports = require(process.env.PACKSPAN_ADDON
  ? path.resolve(process.env.PACKSPAN_ADDON)
  : './build/packspan.node');
