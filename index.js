'use strict';
// The native addon's exports, as they are (lib/load.js finds the binary).
module.exports = require('./lib/load.js').load('packspan');
