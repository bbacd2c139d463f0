'use strict';
// Results are made of own data properties, as JSON.parse makes them: a
// setter or a read-only property on Object.prototype or Array.prototype
// neither intercepts nor blocks them.
const test = require('node:test');
const assert = require('node:assert/strict');

const packspan = require('../..');
const { pollutedDifferences } = require('./support/hostile');

const { Package } = packspan;

const TEXT = Buffer.from(JSON.stringify({
  name: 'p', readme: 'r', 'dist-tags': { latest: '1.0.0' }, repository: ['git', 'u'],
  maintainers: [{ name: 'a' }, { name: 'b' }, { name: 'c' }],
  versions: {
    '1.0.0': { name: 'p', maintainers: [{ name: 'a' }, { name: 'b' }], funding: ['f', 'g'], os: ['x', 'y', 'z'],
      dist: { signatures: [{ sig: 's', keyid: 'k' }, { sig: 't' }] } },
    '2.0.0': { name: 'p' },
  },
  a: { b: 1, c: 2 },
}));

// Every call that builds a result object or array.
const CALLS = {
  getIn: () => packspan.getIn(TEXT, ['a', 'c']),
  'detectSetPropertyPosition, Add': () => packspan.detectSetPropertyPosition(TEXT, ['a', 'd']),
  'detectSetPropertyPosition, Update': () => packspan.detectSetPropertyPosition(TEXT, ['a', 'b']),
  detectDeletePropertyPosition: () => packspan.detectDeletePropertyPosition(TEXT, ['a', 'c']),
  getInPosition: (pkg) => pkg.getInPosition(['a']),
  readmePosition: (pkg) => pkg.readmePosition,
  diff: (pkg) => pkg.diff(['1.0.0', '0.1.0', '0.2.0']),
  maintainers: (pkg) => pkg.maintainers,
  distTags: (pkg) => pkg.distTags,
  repository: (pkg) => pkg.repository,
  versions: (pkg) => pkg.versions,
  getLatestVersion: (pkg) => pkg.getLatestVersion(),
  getMetaInfo: (pkg) => pkg.getMetaInfo(),
};

const NAMES = ['start', 'end', 'kind', 'previous', 'addedVersions', 'removedVersions', 'versionKeys', 'maintainers',
  'latest', 'type', 'url'];
const INDICES = ['0', '1', '2'];

// Each pollution: the properties it puts on a prototype, and of what kind.
const POLLUTIONS = {
  'setters on Object.prototype': [Object.prototype, NAMES, 'setter'],
  'read-only properties on Object.prototype': [Object.prototype, NAMES, 'read-only'],
  'index setters on Array.prototype': [Array.prototype, INDICES, 'setter'],
  'read-only indices on Array.prototype': [Array.prototype, INDICES, 'read-only'],
  'index setters on Object.prototype': [Object.prototype, INDICES, 'setter'],
};

test('a polluted Object.prototype or Array.prototype changes no result', () => {
  const pkg = new Package(TEXT);
  const calls = Object.fromEntries(Object.entries(CALLS).map(([name, call]) => [name, () => call(pkg)]));
  assert.deepEqual(pollutedDifferences(calls, POLLUTIONS).wrong, []);
});

test('the exports and enumerations are own properties even when Object.prototype has setters of their names', () => {
  const { execFileSync } = require('node:child_process');
  const addon = require.resolve('../..');
  const script = `
    let sets = 0;
    for (const name of ['getIn', 'Package', 'SetPropertyKind', 'Add', 'NotFound']) {
      Object.defineProperty(Object.prototype, name, { set() { sets++; }, configurable: true });
    }
    const m = require(${JSON.stringify(addon)});
    console.log(JSON.stringify({ sets, own: ['getIn', 'Package', 'SetPropertyKind'].every((k) => Object.hasOwn(m, k)),
      add: Object.hasOwn(m.SetPropertyKind, 'Add') && m.SetPropertyKind.Add, notFound: m.DeletePropertyKind.NotFound }));`;
  const out = JSON.parse(execFileSync(process.execPath, ['-e', script], { encoding: 'utf8' }));
  assert.deepEqual(out, { sets: 0, own: true, add: 'Add', notFound: 'NotFound' });
});
