// The installed package from an ES module: named imports, the namespace, and
// the same objects that require gives.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import * as namespace from 'packspan';
import { getIn, hasIn, Package } from 'packspan';
import { deleteProperty } from 'packspan/edit';
import registry, { readManifest } from 'packspan/registry';

const required = createRequire(import.meta.url)('packspan');
assert.deepEqual(Object.keys(namespace).sort(), Object.keys(required).sort());
assert.equal(Object.keys(namespace).length, 7);
for (const name of Object.keys(required)) assert.equal(namespace[name], required[name], name);
const doc = Buffer.from('{"name": "demo", "versions": {"1.0.0": {"name": "demo"}}}');
assert.deepEqual(getIn(doc, ['versions', '1.0.0']), { start: 39, end: 55 });
assert.equal(hasIn(doc, ['nope']), false);
assert.equal(new Package(doc).name, 'demo');
assert.equal(deleteProperty(doc, ['name']).toString(), '{ "versions": {"1.0.0": {"name": "demo"}}}');
assert.deepEqual(readManifest(doc, '1.0.0'), { name: 'demo' });
assert.equal(registry.readManifest, readManifest);
console.log("import from 'packspan': ok");
