'use strict';
// The native addon's exports, as they are (lib/native.js loads the binary).
module.exports = require('./lib/native.js');
