'use strict';
// Document keys named like Object.prototype members (`__proto__`,
// `constructor`, `toString`, `hasOwnProperty`) as version keys, dist-tags,
// time entries and script names, through every member that hands them to
// JavaScript: own data properties where JSON.parse makes them, every object
// of every result a plain one, and nothing inherited changed.
// (package-fields and package-meta-info cover parts of the getters; this
// covers all members on one document, the latest version, diff and lookups.)
const test = require('node:test');
const assert = require('node:assert/strict');

const packspan = require('../..');

const { Package } = packspan;

const NAMES = ['__proto__', 'constructor', 'toString', 'hasOwnProperty'];
const strings = (prefix) => `{${NAMES.map((k) => `"${k}":"${prefix}-${k}"`).join(',')}}`;
const manifest = (k) => `{"name":"n-${k}","version":"${k}","scripts":${strings('s')},"maintainers":[{"name":"${k}"}]}`;
const TEXT = `{"name":"p","dist-tags":${strings('t')},"time":${strings('d')},` +
  `"versions":{${NAMES.map((k) => `"${k}":${manifest(k)}`).join(',')}}}`;
const latestIs = (k) => TEXT.replace(`"dist-tags":{`, `"dist-tags":{"latest":"${k}",`);

// Every object reached from `value` is a plain object or array of this
// realm, with own data properties only.
function assertPlain(value, where) {
  if (value === null || typeof value !== 'object') return;
  const proto = Object.getPrototypeOf(value);
  assert.ok(proto === Object.prototype || (Array.isArray(value) && proto === Array.prototype), `${where}: prototype`);
  for (const key of Reflect.ownKeys(value)) {
    const d = Object.getOwnPropertyDescriptor(value, key);
    if (Array.isArray(value) && key === 'length') continue;
    assert.ok('value' in d && d.writable && d.enumerable && d.configurable, `${where}.${String(key)}: data property`);
    assertPlain(d.value, `${where}.${String(key)}`);
  }
}

const prototypeNames = () => [Object.prototype, Array.prototype, Function.prototype]
  .map((p) => Reflect.ownKeys(p).map(String).sort().join());

test('every member gives keys named like prototype members as own properties, as JSON.parse does', () => {
  const names = prototypeNames();
  const parsed = JSON.parse(TEXT);
  const pkg = new Package(new Uint8Array(Buffer.from(TEXT)));
  const version = (k) => ({
    name: `n-${k}`, version: k, maintainers: [{ name: k }], scripts: parsed.versions[k].scripts,
  });

  const results = {
    distTags: [pkg.distTags, parsed['dist-tags']],
    time: [pkg.time, parsed.time],
    versions: [pkg.versions, Object.fromEntries(NAMES.map((k) => [k, version(k)]))],
  };
  for (const k of NAMES) {
    const latest = new Package(new Uint8Array(Buffer.from(latestIs(k))));
    results[`getLatestVersion, latest ${k}`] = [latest.getLatestVersion(), version(k)];
  }
  const meta = pkg.getMetaInfo();
  results['getMetaInfo().distTags'] = [meta.distTags, parsed['dist-tags']];
  results['getMetaInfo().time'] = [meta.time, parsed.time];
  results['getMetaInfo().versionKeys'] = [meta.versionKeys, NAMES];

  for (const [what, [actual, expected]] of Object.entries(results)) {
    assert.deepStrictEqual(actual, expected, what);
    assertPlain(actual, what);
  }
  for (const map of [pkg.distTags, pkg.time, pkg.versions, pkg.versions.__proto__.scripts]) {
    assert.deepStrictEqual(Object.keys(map).sort(), [...NAMES].sort());
  }

  // diff: the names as added versions, and as removed ones.
  const diff = pkg.diff(['toString', 'valueOf', '__defineGetter__']);
  assertPlain(diff, 'diff');
  assert.deepStrictEqual(diff.addedVersions.map(([v]) => v).sort(), ['__proto__', 'constructor', 'hasOwnProperty']);
  assert.deepStrictEqual(diff.removedVersions.sort(), ['__defineGetter__', 'valueOf']);
  for (const [v, [start, end]] of diff.addedVersions) {
    assert.deepStrictEqual(JSON.parse(TEXT.slice(start, end)), parsed.versions[v], v);
  }

  assert.deepEqual(prototypeNames(), names, 'a prototype gained or lost a property');
  assert.equal({}.polluted, undefined);
});

test('lookups find such keys only in the text, never on a prototype', () => {
  const empty = new Uint8Array(Buffer.from('{"a":{}}'));
  const full = new Uint8Array(Buffer.from(TEXT));
  const emptyPkg = new Package(empty);
  const fullPkg = new Package(full);
  for (const k of NAMES) {
    assert.equal(packspan.getIn(empty, ['a', k]), null, k);
    assert.equal(packspan.hasIn(empty, ['a', k]), false, k);
    assert.deepEqual(packspan.detectSetPropertyPosition(empty, ['a', k]), { kind: 'Add', start: 6, end: 6 }, k);
    assert.deepEqual(packspan.detectDeletePropertyPosition(empty, ['a', k]), { kind: 'NotFound', start: 0, end: 0 }, k);
    assert.equal(emptyPkg.getInPosition(['a', k]), null, k);

    const span = packspan.getIn(full, ['versions', k, 'scripts', k]);
    assert.equal(TEXT.slice(span.start, span.end), `"s-${k}"`, k);
    assert.deepEqual(fullPkg.getInPosition(['time', k]), (({ start, end }) => [start, end])(packspan.getIn(full, ['time', k])));
    assert.equal(packspan.detectSetPropertyPosition(full, ['dist-tags', k]).kind, 'Update', k);
  }
});
