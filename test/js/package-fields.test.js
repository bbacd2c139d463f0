'use strict';
// The field getters of Package, `versions` and getLatestVersion(): the
// lenient rules, the version records as plain objects, keys from the
// document as own properties, and agreement with a model built on JSON.parse
// over the shared corpora.
const test = require('node:test');
const assert = require('node:assert/strict');
const corpus = require('./support/corpus');

const { Package } = require('../..');

const pkg = (text) => new Package(new Uint8Array(Buffer.from(text)));
const GETTERS = ['name', 'description', 'readme', 'distTags', 'time', 'maintainers', 'repository'];

// [document, getter, expected]
function expectAll(cases) {
  for (const [text, getter, expected] of cases) {
    assert.deepStrictEqual(pkg(text)[getter], expected, `${getter} of ${text}`);
  }
}

test('string getters: the first member with the key, decoded; null for other kinds', () => {
  expectAll([
    ['{"name":"a","name":"b"}', 'name', 'a'],
    ['{"name":42}', 'name', null],
    ['{"name":null}', 'name', null],
    ['{"name":{"first":"a"}}', 'name', null],
    ['{}', 'name', null],
    ['{"n\\u0061me":"escaped key"}', 'name', 'escaped key'],
    ['{"description":"line\\nbreak \\u00e9 \\ud83d\\ude00"}', 'description', 'line\nbreak \u00e9 \u{1F600}'],
    ['{"description":"raw é ✓"}', 'description', 'raw é ✓'],
    ['{"readme":"# Title\\n\\nBody \\"quoted\\""}', 'readme', '# Title\n\nBody "quoted"'],
    ['{"readme":""}', 'readme', ''],
    ['{"readme":["# Title"]}', 'readme', null],
  ]);
});

test('distTags and time: string-valued members only, a later duplicate winning', () => {
  expectAll([
    ['{"dist-tags":{"latest":"1.0.0","next":2,"beta":"2.0.0-beta"}}', 'distTags', { latest: '1.0.0', beta: '2.0.0-beta' }],
    ['{"dist-tags":{"latest":"1.0.0","latest":"2.0.0"}}', 'distTags', { latest: '2.0.0' }],
    ['{"dist-tags":"1.0.0"}', 'distTags', {}],
    ['{"dist-tags":[]}', 'distTags', {}],
    ['{"dist-tags":null}', 'distTags', null],
    ['{}', 'distTags', null],
    ['{"time":{"created":"2020-01-01T00:00:00.000Z","unpublished":{"time":"2021-01-01T00:00:00.000Z","versions":[]}}}',
      'time', { created: '2020-01-01T00:00:00.000Z' }],
    ['{"time":{"unpublished":"2021-01-01T00:00:00.000Z"}}', 'time', { unpublished: '2021-01-01T00:00:00.000Z' }],
    ['{"time":5}', 'time', {}],
  ]);
  // Document order, a repeated key keeping its first place (as JSON.parse).
  const keys = Object.keys(pkg('{"time":{"b":"1","a":"2","c":"3","a":"4"}}').time);
  assert.deepStrictEqual(keys, ['b', 'a', 'c']);
});

test('maintainers: the elements that read as people, the others dropped', () => {
  expectAll([
    ['{"maintainers":[{"name":"a","email":"ea"},"b",{"name":1},{"url":null,"extra":true},["c","ec","uc"]]}',
      'maintainers', [{ name: 'a', email: 'ea' }, {}, { name: 'c', email: 'ec', url: 'uc' }]],
    ['{"maintainers":["Jo <jo@x.io> (https://x.io)",["c"],["a","b","c","d"],null]}', 'maintainers', []],
    ['{"maintainers":[{"name":"a","name":"b"}]}', 'maintainers', []],
    ['{"maintainers":{"name":"a"}}', 'maintainers', []],
    ['{"maintainers":null}', 'maintainers', null],
  ]);
});

test('repository: a string, a repository object, or null', () => {
  expectAll([
    ['{"repository":"user/repo"}', 'repository', 'user/repo'],
    ['{"repository":{"type":"git","url":"r.git","directory":"packages/a"}}', 'repository', { type: 'git', url: 'r.git' }],
    ['{"repository":{}}', 'repository', {}],
    ['{"repository":["git","u"]}', 'repository', { type: 'git', url: 'u' }],
    ['{"repository":["git"]}', 'repository', null],
    ['{"repository":{"url":5}}', 'repository', null],
    ['{"repository":{"url":"a","url":"b"}}', 'repository', null],
    ['{"repository":7}', 'repository', null],
    ['{"repository":null}', 'repository', null],
  ]);
});

test('a top-level value that is not an object: getters give null, versions {}', () => {
  for (const text of ['[]', '[{"name":"a"}]', '"name"', '42', 'null', 'true']) {
    const doc = pkg(text);
    for (const getter of GETTERS) assert.equal(doc[getter], null, `${getter} of ${text}`);
    assert.deepStrictEqual(doc.versions, {});
    assert.equal(doc.getLatestVersion(), null);
  }
});

test('a manifest becomes an object with its fields in declaration order, absent ones leaving no property', () => {
  const manifest = {
    libc: ['glibc'], cpu: ['x64'], os: ['linux'], _hasShrinkwrap: false, description: 'line\nbreak',
    _npmUser: { name: 'u', email: 'e' }, scripts: { test: 'node t' }, funding: ['https://f.example'],
    dist: {
      attestations: { provenance: { predicateType: 'p' }, url: 'au' }, signatures: [{ keyid: 'k', sig: 's' }],
      unpackedSize: 4294967295, fileCount: 12, integrity: 'i', shasum: 'sh', tarball: 't', extra: 1,
    },
    maintainers: [{ name: 'm' }], version: '1.0.0', name: 'a', npmUser: 'skipped', hasShrinkwrap: true,
    dependencies: { x: '^1' },
  };
  const v = pkg(JSON.stringify({ 'dist-tags': { latest: '1.0.0' }, versions: { '1.0.0': manifest } })).getLatestVersion();
  assert.deepStrictEqual(Object.keys(v), ['name', 'version', 'maintainers', 'dist', 'funding', 'scripts', 'npmUser',
    'description', 'hasShrinkwrap', 'os', 'cpu', 'libc']);
  assert.deepStrictEqual(Object.keys(v.dist), ['tarball', 'shasum', 'integrity', 'fileCount', 'unpackedSize',
    'signatures', 'attestations']);
  assert.deepStrictEqual(v.dist.signatures, [{ sig: 's', keyid: 'k' }]);
  assert.deepStrictEqual(Object.keys(v.dist.attestations), ['url', 'provenance']);
  assert.equal(v.hasShrinkwrap, false);
  assert.equal(v.dist.unpackedSize, 4294967295);
  assert.equal(v.npmUser.name, 'u');

  const sparse = pkg('{"dist-tags":{"latest":"1"},"versions":{"1":{"dist":{},"description":null,"os":[]}}}').getLatestVersion();
  assert.deepStrictEqual(sparse, { dist: {}, os: [] });
  assert.ok(!('description' in sparse));
});

test('versions: every manifest, a later duplicate key replacing the earlier manifest', () => {
  assert.deepStrictEqual(pkg('{}').versions, {});
  for (const versions of ['[]', '"1.0.0"', 'null', '7']) assert.deepStrictEqual(pkg(`{"versions":${versions}}`).versions, {});
  const doc = pkg('{"versions":{"1.0.0":{"name":"first"},"2.0.0":{},"1.0.0":{"name":"second"}},"versions":{"3.0.0":{}}}');
  assert.deepStrictEqual(doc.versions, { '1.0.0': { name: 'second' }, '2.0.0': {} });
  const a = doc.versions;
  const b = doc.versions;
  assert.notEqual(a, b);
  assert.notEqual(a['1.0.0'], b['1.0.0']);
  assert.deepStrictEqual(a, b);
});

test('versions throws for an unreadable manifest, positioned within that manifest', () => {
  const cases = [
    ['{"versions":{"1.0.0":{},"2.0.0":{"funding":"https://f.example"}}}',
      'invalid type: string "https://f.example", expected a sequence at line 1 column 12'],
    // even when a later member with the same key would read
    ['{"versions":{"1":{"name":5},"1":{}}}', 'invalid type: integer `5`, expected a string at line 1 column 9'],
    ['{"versions":{\n  "1": {\n    "dist": {"unpackedSize": -1}\n  }\n}}', 'invalid value: integer `-1`, expected u32 at line 2 column 30'],
    ['{"versions":{"1":"1.0.0"}}', 'invalid type: string "1.0.0", expected struct Version at line 1 column 1'],
    ['{"versions":{"1":{"name":"a","name":"b"}}}', 'duplicate field `name`'],
    ['{"versions":{"1":[null,null,null]}}', 'invalid length 3, expected struct Version with 12 elements'],
    ['{"versions":{"1":{"dist":{"fileCount":1e3}}}}', 'invalid type: floating point `1000.0`, expected u32'],
    // An array form with an element past its last field, in every record.
    ...[
      `[${Array(13).fill('null')}]`,
      `{"dist":[${Array(8).fill('null')}]}`,
      '{"dist":{"signatures":[["s","k","x"]]}}',
      '{"dist":{"attestations":["u",null,1]}}',
      '{"dist":{"attestations":["u",["p",2]]}}',
      '{"_npmUser":["a","b","c","d"]}',
      '{"maintainers":[["a","b","c","d"]]}',
    ].map((manifest) => [`{"versions":{"1":${manifest}}}`,
      "Expected this character to be either a ',' or a ']' while parsing at line 1 column"]),
  ];
  for (const [text, message] of cases) {
    assert.throws(() => pkg(text).versions, (err) => {
      assert.equal(err.constructor, Error);
      assert.equal(err.code, 'InvalidArg');
      assert.ok(err.message.startsWith(message), `${text}: ${err.message}`);
      return true;
    });
  }
});

test('getLatestVersion: the first readable manifest under the first string latest', () => {
  const cases = [
    ['{"dist-tags":{"latest":1,"latest":"2.0.0"},"versions":{"2.0.0":{"name":"b"}}}', { name: 'b' }],
    ['{"dist-tags":{"latest":"1"},"versions":{"1":{"name":"first"},"1":{"name":"second"}}}', { name: 'first' }],
    ['{"dist-tags":{"latest":"1"},"versions":{"1":{"funding":"f"},"1":{"name":"second"}}}', { name: 'second' }],
    ['{"dist-tags":{"latest":"1"},"versions":{"0":{"funding":"f"},"1":{"name":"ok"}}}', { name: 'ok' }],
    ['{"dist-tags":{"latest":"1"},"versions":{"1":{"funding":"f"}}}', null],
    ['{"dist-tags":{"latest":"3"},"versions":{"1":{}}}', null],
    ['{"dist-tags":{"latest":"\\u0031.0"},"versions":{"1.\\u0030":{"name":"escapes"}}}', { name: 'escapes' }],
    ['{"dist-tags":{"next":"1"},"versions":{"1":{}}}', null],
    ['{"dist-tags":["1"],"versions":{"1":{}}}', null],
    ['{"dist-tags":{"latest":"1"},"versions":[{}]}', null],
    ['{"dist-tags":{"latest":"1"}}', null],
    ['{"versions":{"1":{}}}', null],
  ];
  for (const [text, expected] of cases) {
    assert.deepStrictEqual(pkg(text).getLatestVersion(), expected, text);
  }
  const doc = pkg('{"dist-tags":{"latest":"1"},"versions":{"1":{"name":"a"}}}');
  assert.deepStrictEqual(doc.getLatestVersion('ignored', 2), { name: 'a' });
});

test('keys named like Object.prototype members are own properties, as JSON.parse makes them', () => {
  const special = ['__proto__', 'constructor', 'hasOwnProperty', 'toString'];
  // Small maps, and large ones (built another way), integer-like keys among them.
  const large = [...special, ...Array.from({ length: 60 }, (_, i) => (i % 3 ? `k${i}` : String(i)))];
  for (const names of [special, large]) {
    const strings = `{${names.map((k) => `"${k}":"v-${k}"`).join(',')}}`;
    const text = `{"dist-tags":${strings},"time":${strings},"versions":{` +
      `${names.map((k) => `"${k}":{"name":"n-${k}","scripts":${strings}}`).join(',')}},"dist-tags":{}}`;
    const parsed = JSON.parse(text.replace(',"dist-tags":{}}', '}'));
    const doc = pkg(text);
    const results = { distTags: doc.distTags, time: doc.time, versions: doc.versions };
    const expected = {
      distTags: parsed['dist-tags'],
      time: parsed.time,
      versions: Object.fromEntries(names.map((k) => [k, { name: `n-${k}`, scripts: parsed.versions[k].scripts }])),
    };
    const order = Object.keys(parsed.time);
    for (const [getter, value] of Object.entries(results)) {
      assert.deepStrictEqual(value, expected[getter], getter);
      assert.equal(Object.getPrototypeOf(value), Object.prototype, getter);
      assert.deepStrictEqual(Object.keys(value), order, getter);
      assert.deepStrictEqual(Object.getOwnPropertyDescriptor(value, '__proto__'),
        { value: value.__proto__, writable: true, enumerable: true, configurable: true }, getter);
    }
    for (const version of Object.values(results.versions)) {
      assert.equal(Object.getPrototypeOf(version), Object.prototype);
      assert.equal(Object.getPrototypeOf(version.scripts), Object.prototype);
      assert.deepStrictEqual(Object.keys(version.scripts), order);
    }
  }
});

// A model of the reading rules on top of JSON.parse, for the corpus check.
const FAILS = Symbol('does not read');
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const text = (v) => (typeof v === 'string' ? v : FAILS);
const u32 = (v) => (Number.isInteger(v) && v >= 0 && v <= 0xFFFFFFFF ? v + 0 : FAILS); // -0 reads as 0
const boolean = (v) => (typeof v === 'boolean' ? v : FAILS);
const listOf = (read) => (v) => {
  if (!Array.isArray(v)) return FAILS;
  const out = v.map(read);
  return out.includes(FAILS) ? FAILS : out;
};
const stringMap = (v) => (isObject(v) && Object.values(v).every((s) => typeof s === 'string')
  ? Object.fromEntries(Object.entries(v)) : FAILS);
// fields: [key, property, read]; objects by key, arrays by position.
const record = (fields) => (v) => {
  let values;
  if (isObject(v)) values = fields.map(([key]) => (Object.hasOwn(v, key) ? v[key] : null));
  else if (Array.isArray(v) && v.length === fields.length) values = v;
  else return FAILS;
  const out = {};
  for (let i = 0; i < fields.length; i++) {
    if (values[i] === null) continue;
    const value = fields[i][2](values[i]);
    if (value === FAILS) return FAILS;
    out[fields[i][1]] = value;
  }
  return out;
};
const same = (...keys) => keys.map((k) => [k, k, text]);
const human = record(same('name', 'email', 'url'));
const repository = record(same('type', 'url'));
const version = record([
  ['name', 'name', text], ['version', 'version', text], ['maintainers', 'maintainers', listOf(human)],
  ['dist', 'dist', record([...same('tarball', 'shasum', 'integrity'), ['fileCount', 'fileCount', u32],
    ['unpackedSize', 'unpackedSize', u32], ['signatures', 'signatures', listOf(record(same('sig', 'keyid')))],
    ['attestations', 'attestations', record([['url', 'url', text],
      ['provenance', 'provenance', record(same('predicateType'))]])]])],
  ['funding', 'funding', listOf(text)], ['scripts', 'scripts', stringMap], ['_npmUser', 'npmUser', human],
  ['description', 'description', text], ['_hasShrinkwrap', 'hasShrinkwrap', boolean],
  ['os', 'os', listOf(text)], ['cpu', 'cpu', listOf(text)], ['libc', 'libc', listOf(text)],
]);

function model(doc) {
  const field = (key) => (isObject(doc) ? doc[key] : undefined);
  const orNull = (v) => (v === FAILS ? null : v);
  const strings = (v) => (v == null ? null
    : Object.fromEntries(Object.entries(isObject(v) ? v : {}).filter(([, s]) => typeof s === 'string')));
  const people = field('maintainers');
  const repo = field('repository');
  const versions = isObject(field('versions')) ? field('versions') : {};
  const read = Object.entries(versions).map(([key, manifest]) => [key, version(manifest)]);
  const latest = isObject(field('dist-tags')) ? field('dist-tags').latest : undefined;
  return {
    name: typeof field('name') === 'string' ? field('name') : null,
    description: typeof field('description') === 'string' ? field('description') : null,
    readme: typeof field('readme') === 'string' ? field('readme') : null,
    distTags: strings(field('dist-tags')),
    time: strings(field('time')),
    maintainers: people == null ? null : (Array.isArray(people) ? people.map(human).filter((p) => p !== FAILS) : []),
    repository: repo === undefined ? null : typeof repo === 'string' ? repo : orNull(repository(repo)),
    versions: read.some(([, m]) => m === FAILS) ? FAILS : Object.fromEntries(read),
    latest: typeof latest === 'string' && Object.hasOwn(versions, latest) ? orNull(version(versions[latest])) : null,
  };
}

test('on every corpus document the getters agree with the model', { skip: corpus.skip }, (t) => {
  const tally = { documents: 0, versionsEqual: 0, versionsThrew: 0, latestFound: 0 };
  for (const { label: file, read } of corpus.documents()) {
    const buf = read();
    const parsed = corpus.parsedOrRejected(buf, file, (bytes) => new Package(bytes));
    if (parsed === undefined) continue;
    const doc = new Package(buf);
    const expected = model(parsed);
    tally.documents += 1;
    for (const getter of GETTERS) assert.deepStrictEqual(doc[getter], expected[getter], `${getter} of ${file}`);
    if (expected.versions === FAILS) {
      assert.throws(() => doc.versions, { code: 'InvalidArg' }, file);
      tally.versionsThrew += 1;
    } else {
      assert.deepStrictEqual(doc.versions, expected.versions, file);
      tally.versionsEqual += 1;
    }
    assert.deepStrictEqual(doc.getLatestVersion(), expected.latest, file);
    if (expected.latest !== null) tally.latestFound += 1;
  }
  t.diagnostic(JSON.stringify(tally));
  assert.ok(tally.versionsEqual > 0 && tally.latestFound > 0, JSON.stringify(tally));
});

// Random manifests and top-level fields, each field holding a value of a
// random kind: the records are read as the model reads them, one by one
// (getLatestVersion) and all together (versions), whatever the kinds and
// the order of the fields.
// The readers decode an unpaired surrogate escape as U+FFFD.
const wellFormed = (key, v) => (typeof v === 'string'
  ? v.replace(/[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g, '\ufffd') : v);

test('random documents: the getters, versions and getLatestVersion agree with the model', (t) => {
  const { random } = require('./support/random');
  const r = random(26);
  const strings = ['"a"', '"x\\ny"', '"\\u00e9\\ud83d\\ude00"', '"\\ud800"', '"é"', '""', '"\\"q\\\\"'];
  const scalars = [...strings, 'null', '0', '-0', '12', '4294967295', '4294967296', '-1', '1.5', 'true', 'false'];
  const shuffled = (list) => list.map((x) => [r.next(), x]).sort((a, b) => a[0] - b[0]).map(([, x]) => x);
  const many = (make) => `[${Array.from({ length: r.int(3) }, make).join(',')}]`;
  const HUMAN = { name: 'string', email: 'string', url: 'string' };
  const DIST = { tarball: 'string', fileCount: 'u32', unpackedSize: 'u32',
    signatures: [{ sig: 'string', keyid: 'string' }],
    attestations: { url: 'string', provenance: { predicateType: 'string' } } };
  const VERSION = { name: 'string', version: 'string', maintainers: [HUMAN], dist: DIST, funding: 'strings',
    scripts: 'map', _npmUser: HUMAN, description: 'string', _hasShrinkwrap: 'boolean', os: 'strings',
    cpu: 'strings', libc: 'strings' };
  // Mostly a value of the kind a field wants, else anything.
  const any = (depth) => (r.int(3) > 0 || depth > 2 ? r.pick(scalars)
    : r.int(2) ? many(() => any(depth + 1)) : `{"k":${any(depth + 1)}}`);
  function value(kind, depth) {
    if (r.int(16) === 0) return any(depth);
    if (kind === 'string') return r.pick(strings);
    if (kind === 'u32') return r.pick(['0', '-0', '12', '4294967295']);
    if (kind === 'boolean') return r.pick(['true', 'false']);
    if (kind === 'strings') return many(() => r.pick(strings));
    if (kind === 'map') return `{${Array.from({ length: r.int(3) }, (_, i) => `"k${i % 2}":${r.pick(strings)}`)}}`;
    if (Array.isArray(kind)) return many(() => record(kind[0], depth + 1));
    return record(kind, depth + 1);
  }
  // An object of some of the fields and a stray member, in a random order;
  // now and then the array form of all of them.
  function record(fields, depth) {
    const names = Object.keys(fields);
    if (r.int(8) === 0) return `[${names.map((f) => value(fields[f], depth)).join(',')}]`;
    const members = shuffled([...names.filter(() => r.int(3) > 0), 'stray'])
      .map((f) => `"${f}":${f === 'stray' ? any(depth) : value(fields[f], depth)}`);
    return `{${members.join(',')}}`;
  }
  const tally = { versionsEqual: 0, versionsThrew: 0, latestFound: 0 };
  for (let n = 0; n < 400; n++) {
    const keys = ['1.0.0', '2.0.0', '__proto__', '3.0.0'].slice(0, 1 + r.int(4));
    const manifests = keys.map((k) => `"${k}":${record(VERSION, 0)}`).join(',');
    const text = `{"dist-tags":{"latest":"${r.pick(keys)}"},"versions":{${manifests}},` +
      `"maintainers":${value([HUMAN], 0)},"repository":${value({ type: 'string', url: 'string' }, 0)},` +
      `"time":${value('map', 0)}}`;
    const doc = pkg(text);
    const expected = model(JSON.parse(text, wellFormed));
    for (const getter of GETTERS) assert.deepStrictEqual(doc[getter], expected[getter], `${getter} of ${text}`);
    if (expected.versions === FAILS) assert.throws(() => doc.versions, { code: 'InvalidArg' }, text);
    else assert.deepStrictEqual(doc.versions, expected.versions, text);
    assert.deepStrictEqual(doc.getLatestVersion(), expected.latest, text);
    tally[expected.versions === FAILS ? 'versionsThrew' : 'versionsEqual'] += 1;
    if (expected.latest !== null) tally.latestFound += 1;
  }
  t.diagnostic(JSON.stringify(tally));
  // The documents reach both outcomes of each reading.
  assert.ok(tally.versionsEqual > 0 && tally.versionsThrew > 0 && tally.latestFound > 0, JSON.stringify(tally));
});
