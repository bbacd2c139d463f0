'use strict';
// The installed package from CommonJS: the seven exports, a lookup and a Package.
const assert = require('node:assert/strict');
const packspan = require('packspan');

assert.deepEqual(Object.keys(packspan), [
  'getIn', 'hasIn', 'SetPropertyKind', 'DeletePropertyKind', 'detectSetPropertyPosition',
  'detectDeletePropertyPosition', 'Package',
]);
const doc = Buffer.from('{"name": "demo", "versions": {"1.0.0": {"name": "demo"}}}');
assert.deepEqual(packspan.getIn(doc, ['versions', '1.0.0']), { start: 39, end: 55 });
assert.equal(new packspan.Package(doc).name, 'demo');
assert.equal(require('packspan/package.json').name, 'packspan');
const { setProperty } = require('packspan/edit');
assert.equal(setProperty(doc, ['name'], 'other').toString(),
  '{"name": "other", "versions": {"1.0.0": {"name": "demo"}}}');
const { pickManifest } = require('packspan/registry');
assert.deepEqual(pickManifest(doc, '1.0.0'), { name: 'demo' });
console.log(`require('packspan'): ok, from ${require.resolve('packspan')}`);
