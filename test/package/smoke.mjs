// The installed package from an ES module: named imports, the default export,
// the namespace, and the same objects that require gives.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import packspan, * as namespace from 'packspan';
import { getIn, hasIn, Package } from 'packspan';
import edit, { deleteProperty } from 'packspan/edit';
import registry, { readManifest } from 'packspan/registry';

const require = createRequire(import.meta.url);
const required = require('packspan');
assert.equal(packspan, required);
assert.equal(namespace.default, required);
assert.deepEqual(Object.keys(namespace).sort(), [...Object.keys(required), 'default'].sort());
assert.equal(Object.keys(required).length, 7);
for (const name of Object.keys(required)) assert.equal(namespace[name], required[name], name);
assert.equal(edit, require('packspan/edit'));
const doc = Buffer.from('{"name": "demo", "versions": {"1.0.0": {"name": "demo"}}}');
assert.deepEqual(getIn(doc, ['versions', '1.0.0']), { start: 39, end: 55 });
assert.deepEqual(packspan.getIn(doc, ['name']), { start: 9, end: 15 });
assert.equal(hasIn(doc, ['nope']), false);
assert.equal(new Package(doc).name, 'demo');
assert.equal(new packspan.Package(doc).getLatestVersion(), null);
assert.equal(deleteProperty(doc, ['name']).toString(), '{ "versions": {"1.0.0": {"name": "demo"}}}');
assert.equal(edit.setProperty(doc, ['name'], 'x').toString(), '{"name": "x", "versions": {"1.0.0": {"name": "demo"}}}');
assert.deepEqual(readManifest(doc, '1.0.0'), { name: 'demo' });
assert.equal(registry.readManifest, readManifest);
console.log("import from 'packspan': ok");
