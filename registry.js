'use strict';
// packspan/registry: pick a manifest from a package document held in bytes
// (lib/registry/ holds the implementation).
module.exports = require('./lib/registry/index.js');
