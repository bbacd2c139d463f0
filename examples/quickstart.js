'use strict';
// Each export on a small package document. Runs in a clone (node examples/quickstart.js) and where the
// package is installed (node node_modules/packspan/examples/quickstart.js): 'packspan' is the package
// itself in both.
const {
  getIn, hasIn, SetPropertyKind, DeletePropertyKind,
  detectSetPropertyPosition, detectDeletePropertyPosition, Package,
} = require('packspan');

const doc = Buffer.from(JSON.stringify({
  name: 'demo',
  description: 'A small package',
  'dist-tags': { latest: '1.1.0' },
  versions: {
    '1.0.0': { name: 'demo', version: '1.0.0', dist: { tarball: 'demo-1.0.0.tgz' } },
    '1.1.0': { name: 'demo', version: '1.1.0', dist: { tarball: 'demo-1.1.0.tgz' } },
  },
  time: { '1.0.0': '2026-01-01T00:00:00.000Z', '1.1.0': '2026-02-01T00:00:00.000Z' },
  maintainers: [{ name: 'ann', email: 'ann@example.test' }],
  readme: '# demo',
}, null, 2));

const show = (label, value) => console.log(`${label.padEnd(58)} ${JSON.stringify(value)}`);

// Path lookup: where a value lies in the text.
const span = getIn(doc, ['versions', '1.1.0', 'dist']);
show("getIn(doc, ['versions', '1.1.0', 'dist'])", span);
show('  its text', doc.subarray(span.start, span.end).toString().replace(/\s+/g, ' '));
show("getIn(doc, ['versions', '2.0.0'])", getIn(doc, ['versions', '2.0.0']));
show("hasIn(doc, ['dist-tags', 'latest'])", hasIn(doc, ['dist-tags', 'latest']));
try {
  getIn(doc, ['name', 'first']);
} catch (err) {
  show("getIn(doc, ['name', 'first']) throws", { code: err.code, message: err.message.split('\n')[0] });
}

// Edit positions: set and delete a property in place.
show('SetPropertyKind', SetPropertyKind);
show('DeletePropertyKind', DeletePropertyKind);
const set = detectSetPropertyPosition(doc, ['dist-tags', 'next']);
show("detectSetPropertyPosition(doc, ['dist-tags', 'next'])", set);
const added = Buffer.concat([doc.subarray(0, set.start), Buffer.from(',"next":"2.0.0-rc.1"'), doc.subarray(set.end)]);
show('  dist-tags after the edit', JSON.parse(added)['dist-tags']);
const del = detectDeletePropertyPosition(doc, ['versions', '1.0.0']);
show("detectDeletePropertyPosition(doc, ['versions', '1.0.0'])", del);
const cut = Buffer.concat([doc.subarray(0, del.start), doc.subarray(del.end)]);
show('  versions after the edit', Object.keys(JSON.parse(cut).versions));

// A package document, validated once and read again on demand.
const pkg = new Package(doc);
show('pkg.name', pkg.name);
show('pkg.distTags', pkg.distTags);
show('pkg.maintainers', pkg.maintainers);
show('pkg.getLatestVersion()', pkg.getLatestVersion());
show('Object.keys(pkg.versions)', Object.keys(pkg.versions));
show("pkg.getInPosition(['versions', '1.0.0'])", pkg.getInPosition(['versions', '1.0.0']));
show('pkg.readmePosition', pkg.readmePosition);
show("pkg.diff(['1.0.0', '0.9.0'])", pkg.diff(['1.0.0', '0.9.0']));
show('pkg.getMetaInfo().versionKeys', pkg.getMetaInfo().versionKeys);
show('pkg.isUnpublished', pkg.isUnpublished);
try {
  new Package(Buffer.from('{"name": "demo",}'));
} catch (err) {
  show("new Package('{\"name\": \"demo\",}') throws", { code: err.code, message: err.message.split('\n')[0] });
}

// packspan/edit: many edits in one pass, written into one new Buffer.
const { setProperty, deleteProperty, applyEdits } = require('packspan/edit');
const synced = applyEdits(doc, [
  { set: ['versions', '1.2.0'], json: '{"name": "demo", "version": "1.2.0"}' },
  { set: ['time', '1.2.0'], value: '2026-03-01T00:00:00.000Z' },
  { set: ['dist-tags', 'latest'], value: '1.2.0' },
  { delete: ['versions', '1.0.0'] },
  { delete: ['time', '1.0.0'] },
]);
show('applyEdits(doc, [...]): versions', Object.keys(JSON.parse(synced).versions));
show('  time, as written', synced.toString().match(/"time": \{[^}]*\}/)[0]);
show("setProperty(doc, ['dist-tags', 'next'], '2.0.0-rc.1')", JSON.parse(setProperty(doc, ['dist-tags', 'next'], '2.0.0-rc.1'))['dist-tags']);
show("deleteProperty(doc, ['readme'])", Object.keys(JSON.parse(deleteProperty(doc, ['readme']))));
try {
  setProperty(Buffer.from('{"a":\n  [1,]}'), ['b'], 1);
} catch (err) {
  show('a JSON error names its place', { offset: err.offset, line: err.line, column: err.column });
}
