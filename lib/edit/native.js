'use strict';
// The edit helpers' addon (build/packspan_edit.node, src/module/edit/): the
// lookups that packspan/edit splices by.
module.exports = require('../load.js').load('packspan_edit');
