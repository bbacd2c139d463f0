'use strict';
// packspan/edit: set and delete properties of a JSON text held in bytes
// (lib/edit/ holds the implementation).
module.exports = require('./lib/edit/index.js');
