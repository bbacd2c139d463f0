'use strict';
// set and delete: not available yet.

module.exports = [];
