'use strict';
// The main addon's exports, as they are (load.js finds the binary): what
// require('packspan') gives, and what the command line uses.
module.exports = require('./load.js').load('packspan');
