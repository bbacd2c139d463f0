'use strict';
// packspan/registry against npm-pick-manifest, the library whose choice it
// makes: on every corpus document, for tags, versions, ranges, engines and
// dates, and on small documents for what the corpus lacks (avoid,
// includeStaged, policyRestrictions, npmVersion, repeated member names,
// odd values). Each answer is the same manifest, or an error of the same
// class with the same message and own properties.
const test = require('node:test');
const assert = require('node:assert/strict');
const { isDeepStrictEqual } = require('node:util');

const npmPick = require('npm-pick-manifest');
const semver = require('semver');

const { Package } = require('../..');
const { pickManifest, readManifest } = require('../../registry');
const { documents, skip } = require('./support/corpus');
const { random } = require('./support/random');

// { value } or { error: { class, own properties but the stack } } (a
// function, such as the own toString of Node.js 18's errors, by its kind).
function outcome(call) {
  try {
    return { value: call() };
  } catch (err) {
    const own = {};
    for (const key of Object.getOwnPropertyNames(err)) {
      if (key !== 'stack') own[key] = typeof err[key] === 'function' ? 'a function' : err[key];
    }
    return { error: { class: err.constructor.name, own } };
  }
}

// npm-pick-manifest on JSON.parse of the text, beside pickManifest on the
// bytes. npm-pick-manifest changes the manifest it returns (its `bin`), so
// it gets a document of its own: `parsed`, when given, with fresh copies of
// the top level and of every manifest (what it changes is a manifest's own
// member, never one inside it), else the text parsed again.
function both(buf, wanted, options, parsed) {
  const copy = (value) => (value !== null && typeof value === 'object' ? { ...value } : value);
  const packument = () => {
    if (!parsed) return JSON.parse(buf.toString());
    const { versions } = parsed;
    if (versions === null || typeof versions !== 'object') return { ...parsed };
    return { ...parsed, versions: Object.fromEntries(Object.entries(versions).map(([v, manifest]) => [v, copy(manifest)])) };
  };
  return {
    theirs: outcome(() => npmPick(packument(), wanted, options)),
    ours: outcome(() => pickManifest(buf, wanted, options)),
  };
}

const show = (o) => JSON.stringify(o, (k, v) => (v === undefined ? '(undefined)' : v)).slice(0, 400);

// The calls to make on a parsed document: no wanted, each tag, *, ^MAJOR of
// the lowest, middle and highest majors, MAJOR.x under an old and a new
// Node.js, exact versions (also written loosely), ~V and <V, nothing that
// matches, and dates from `time` (and one before them all) as `before`.
function callsFor(doc) {
  const calls = [[undefined, undefined]];
  const tags = doc['dist-tags'] && typeof doc['dist-tags'] === 'object' ? Object.keys(doc['dist-tags']) : [];
  for (const tag of tags) calls.push([tag]);
  calls.push(['*']);
  const valid = Object.keys(doc.versions).filter((v) => semver.valid(v, true));
  const majors = [...new Set(valid.map((v) => semver.major(v, true)))].sort((a, b) => a - b);
  const picked = [...new Set([majors[0], majors[majors.length >> 1], majors[majors.length - 1]])].filter((m) => m !== undefined);
  for (const m of picked) {
    calls.push([`^${m}`], [`${m}.x`, { nodeVersion: '4.0.0' }], [`${m}.x`, { nodeVersion: '22.0.0' }]);
  }
  for (const v of new Set([valid[0], valid[valid.length >> 1], valid[valid.length - 1]])) {
    if (v !== undefined) calls.push([v], [`v${v}`], [`~${v}`], [`<${v}`]);
  }
  calls.push(['999.0.0'], ['^999'], ['no-such-tag']);
  const times = doc.time && typeof doc.time === 'object'
    ? Object.values(doc.time).filter((t) => typeof t === 'string' && !Number.isNaN(Date.parse(t))).sort() : [];
  if (times.length) {
    const middle = times[times.length >> 1];
    calls.push([undefined, { before: middle }], ['*', { before: times[1] ?? times[0] }],
      [`^${picked[picked.length - 1]}`, { before: middle }], [undefined, { before: '1990-01-01' }]);
    if (tags.length) calls.push([tags[0], { before: times[0] }]);
  }
  return calls;
}

test('every corpus document: the same manifest or the same error as npm-pick-manifest', { skip }, () => {
  const differ = [];
  let compared = 0;
  let picked = 0;
  for (const { label, read } of documents()) {
    const buf = read();
    let doc;
    try {
      doc = JSON.parse(buf.toString());
    } catch {
      // Not JSON: the error of new Package, position and all.
      const expected = outcome(() => new Package(buf));
      assert.ok(expected.error, label);
      assert.deepEqual(outcome(() => pickManifest(buf)), expected, label);
      assert.deepEqual(outcome(() => readManifest(buf, '1.0.0')), expected, label);
      continue;
    }
    if (!doc.versions) continue;
    for (const [wanted, options] of callsFor(doc)) {
      const { theirs, ours } = both(buf, wanted, options, doc);
      compared += 1;
      if (theirs.value) picked += 1;
      if (!isDeepStrictEqual(ours, theirs)) {
        differ.push(`${label} ${JSON.stringify([wanted, options])}:\n  npm  ${show(theirs)}\n  ours ${show(ours)}`);
      }
    }
    // readManifest: each version's manifest as JSON.parse has it.
    for (const v of Object.keys(doc.versions).slice(-3)) assert.deepEqual(readManifest(buf, v), doc.versions[v], label);
    assert.equal(readManifest(buf, 'no-such-version'), null);
  }
  assert.deepEqual(differ, []);
  // The table picks manifests as well as failing: most calls find one.
  assert.ok(picked > compared / 2, `${picked} of ${compared} calls picked a manifest`);
});

test('readManifest finds every key, whatever its characters, and nothing for a part of one or of two', () => {
  // Keys beyond ASCII (one and two UTF-16 units), empty, with spaces, and
  // keys that are each other's prefixes and suffixes; then repeated and
  // escaped ones, which are decoded.
  const keys = ['', '1.0.0', '01.0.0', '1.0.0 ', '\u00e91', '\u{1F600}2', 'a\u{1F600}b', '\u2028', 'x'];
  const plain = { name: 'p', versions: Object.fromEntries(keys.map((k, i) => [k, { version: String(i) }])) };
  const texts = [
    JSON.stringify(plain),
    '{"versions":{"1.0.0":{"v":1},"\\u0031.0.0":{"v":2},"a\\nb":{"v":3},"":{"v":4},"":{"v":5}}}',
  ];
  const asked = [...keys, '0.0', '.0.0', '1.0', 'a\u{1F600}', '\u{1F600}', '\n1.0.0', '1.0.0\n', '1.0.0\n01.0.0', 'a\nb', 'y'];
  for (const text of texts) {
    const { versions } = JSON.parse(text);
    for (const key of asked) {
      const expected = Object.hasOwn(versions, key) ? versions[key] : null;
      assert.deepEqual(readManifest(Buffer.from(text), key), expected, `${text.slice(0, 30)} ${JSON.stringify(key)}`);
    }
  }
});

// Small documents: { name, doc (an object, or raw text), calls: [[wanted,
// options, what npm gives: a version, an error code, or null]] }. The
// expectation keeps each case about what it names; the comparison is with
// npm-pick-manifest.
const m = (version, more) => ({ name: 'p', version, ...more });
const CASES = [
  {
    name: 'avoid and avoidStrict',
    doc: {
      name: 'p', 'dist-tags': { latest: '1.2.0' },
      versions: { '1.0.0': m('1.0.0'), '1.1.0': m('1.1.0'), '1.2.0': m('1.2.0'), '2.0.0': m('2.0.0'), '3.0.0': m('3.0.0') },
    },
    calls: [
      [undefined, { avoid: '1.2.0' }, '3.0.0'], // the latest avoided: the sort takes the highest not avoided
      ['^1', { avoid: '>=1.1.0 <2' }, '1.0.0'],
      ['1.2.0', { avoid: '1.2.0' }, '1.2.0'], // an exact version is taken, marked _shouldAvoid
      ['1.1.0', { avoid: '1.1.0', avoidStrict: true }, '1.2.0'], // the best of ^1.1.0
      ['1.2.0', { avoid: '1.2.0', avoidStrict: true }, '3.0.0'], // ^1.2.0 is avoided too: the best of *
      ['1.2.0', { avoid: '1.x', avoidStrict: true }, '3.0.0'],
      ['^1', { avoid: '*', avoidStrict: true }, 'ETARGET'], // No avoidable versions
      ['^1', { avoid: 'not a range' }, '1.2.0'],
    ],
  },
  {
    name: 'includeStaged',
    doc: {
      name: 'p', 'dist-tags': { latest: '1.0.0', next: '2.0.0' },
      versions: { '1.0.0': m('1.0.0') },
      stagedVersions: { versions: { '2.0.0': m('2.0.0'), '1.5.0': m('1.5.0'), '1.6.0': m('1.6.0', { engines: { node: '>=99' } }) } },
    },
    calls: [
      ['^1', undefined, '1.0.0'], ['^1', { includeStaged: true }, '1.0.0'], // staged after the others
      ['^1.1', { includeStaged: true }, '1.5.0'], ['^1.1', undefined, 'ETARGET'],
      ['next', undefined, 'ETARGET'], ['next', { includeStaged: true }, '2.0.0'],
      ['2.0.0', { includeStaged: true }, '2.0.0'],
    ],
  },
  {
    name: 'restricted versions rank after staged ones',
    doc: {
      name: 'p', 'dist-tags': { latest: '1.4.0' }, versions: { '1.4.0': m('1.4.0') },
      stagedVersions: { versions: { '1.3.0': m('1.3.0') } }, policyRestrictions: { versions: { '1.4.0': m('1.4.0') } },
    },
    calls: [['^1', { includeStaged: true }, '1.3.0'], ['^1', undefined, 'E403']],
  },
  {
    name: 'policyRestrictions',
    doc: {
      name: 'p', 'dist-tags': { latest: '2.0.0', old: '1.0.0' },
      versions: { '1.0.0': m('1.0.0'), '1.1.0': m('1.1.0'), '2.0.0': m('2.0.0') },
      policyRestrictions: { message: 'blocked by policy', versions: { '2.0.0': m('2.0.0'), '1.1.0': m('1.1.0') } },
    },
    calls: [
      [undefined, undefined, '1.0.0'], ['^1', undefined, '1.0.0'], ['old', undefined, '1.0.0'],
      ['2.0.0', undefined, 'E403'], ['^2', undefined, 'E403'], ['^1.1', undefined, 'E403'],
    ],
  },
  {
    name: 'engines: nodeVersion and npmVersion, deprecated last',
    doc: {
      name: 'p', 'dist-tags': { latest: '1.3.0' },
      versions: {
        '1.0.0': m('1.0.0'),
        '1.1.0': m('1.1.0', { engines: { npm: '>=9' } }),
        '1.2.0': m('1.2.0', { engines: { node: '>=20', npm: '>=10' } }),
        '1.3.0': m('1.3.0', { deprecated: 'use 1.2', engines: { node: '>=20' } }),
        '1.4.0': m('1.4.0', { engines: { node: 12 } }), // not a range: never fits
      },
    },
    calls: [
      [undefined, { nodeVersion: '22.0.0' }, '1.2.0'],
      [undefined, { nodeVersion: '22.0.0', npmVersion: '9.0.0' }, '1.1.0'],
      [undefined, { nodeVersion: '18.0.0', npmVersion: '8.0.0' }, '1.0.0'],
      [undefined, { nodeVersion: null, npmVersion: '10.0.0' }, '1.4.0'], // node not checked
      ['^1.3', { nodeVersion: '22.0.0' }, '1.3.0'], // deprecated, but the only one whose engines fit
      ['^1.3', { nodeVersion: '18.0.0' }, '1.4.0'], // neither fits: not deprecated wins
      ['1.4.0', { nodeVersion: '22.0.0' }, '1.4.0'], // an exact version is not checked
    ],
  },
  {
    name: 'repeated member names: the last counts',
    doc: '{"name":"p","versions":{"1.0.0":{"name":"p","version":"1.0.0"}},"dist-tags":{"latest":"9.0.0"},' +
      '"versions":{"1.0.0":{"name":"first"},"2.0.0":{"name":"p","version":"2.0.0","deprecated":"x","deprecated":""},' +
      '"3.0.0":{"name":"p","version":"3.0.0","engines":{"node":">=99"},"engines":{"node":">=1"}},' +
      '"1.0.0":{"name":"p","version":"1.0.0","bin":"b.js"}},' +
      '"dist-tags":{"latest":"2.0.0","latest":"3.0.0","next":"1.0.0"},"time":{"3.0.0":"2030-01-01T00:00:00.000Z"},' +
      '"time":{"2.0.0":"2020-01-01T00:00:00.000Z","2.0.0":"2020-02-01T00:00:00.000Z"},"name":"q"}',
    calls: [
      [undefined, undefined, '3.0.0'], ['next', undefined, '1.0.0'], ['1.0.0', undefined, '1.0.0'],
      ['^2', { before: '2020-01-15' }, 'ETARGET'], ['^2', { before: '2020-02-15' }, '2.0.0'],
      ['^3', { nodeVersion: '4.0.0' }, '3.0.0'], ['^9', undefined, 'ETARGET'],
    ],
  },
  {
    // Keys that are the same once decoded are one member, the last counting;
    // unpaired surrogate escapes are keys of their own (the error lists them).
    name: 'names and keys written with escapes',
    doc: '{"n\\u0061me":"p","versions":{"1.0.0":{"name":"p","version":"1.0.0","deprecated":"x"},' +
      '"1.1.0":{"name":"p","version":"1.1.0"},"\\u0031.0.0":{"name":"p","version":"1.0.0","deprecat\\u0065d":""},' +
      '"2.0.0-\\ud800":{"name":"p","version":"2.0.0-a"},"2.0.0-\\udc00":{"name":"p","version":"2.0.0-b"}},' +
      '"dist-t\\u0061gs":{"latest":"1.1.0","n\\u0065xt":"1.0.0"},"time":{"1.0.0":"2020-01-01T00:00:00.000Z",' +
      '"\\u0031.1.0":"2021-01-01T00:00:00.000Z","1.1.0":"2022-01-01T00:00:00.000Z"}}',
    calls: [
      [undefined, undefined, '1.1.0'], ['next', undefined, '1.0.0'], ['~1.0', undefined, '1.0.0'],
      ['^1', { before: '2021-06-01' }, '1.0.0'], ['>=2.0.0-0', undefined, 'ETARGET'],
    ],
  },
  {
    // More manifests judged than are read one by one, and more times looked
    // up than are found by comparing keys: only the lowest version is not
    // deprecated.
    name: 'many versions judged before the best',
    doc: {
      name: 'p', 'dist-tags': { latest: '1.30.0' },
      versions: Object.fromEntries(Array.from({ length: 31 }, (_, i) => [`1.${i}.0`, m(`1.${i}.0`, i ? { deprecated: 'old' } : {})])),
      time: Object.fromEntries(Array.from({ length: 31 }, (_, i) => [`1.${i}.0`, `2020-01-${String(i + 1).padStart(2, '0')}`])),
    },
    calls: [[undefined, undefined, '1.0.0'], ['^1.5', undefined, '1.30.0'], ['*', { before: '2020-01-20' }, '1.0.0']],
  },
  {
    name: 'the sort: deprecated, ties between equal versions, prereleases, times that do not parse',
    doc: {
      name: 'p', 'dist-tags': { latest: '2.0.0' },
      versions: {
        '1.0.0+a': m('1.0.0+a'), 'v1.0.0': m('v1.0.0'), '1.0.0+b': m('1.0.0+b'),
        '2.0.0': m('2.0.0', { deprecated: 'old' }), '2.1.0-rc.1': m('2.1.0-rc.1'), 'junk': m('junk'),
        '0.9.0': m('0.9.0'), '0.8.0': m('0.8.0'),
      },
      time: { '0.9.0': 'not a date', '1.0.0+b': 7, '2.0.0': '2021-01-01T00:00:00.000Z' },
    },
    calls: [
      [undefined, undefined, '1.0.0+a'], ['*', undefined, '1.0.0+a'], ['^2.1.0-rc.0', undefined, '2.1.0-rc.1'],
      ['<1', undefined, '0.8.0'], ['=1.0.0', undefined, 'ETARGET'], ['v2.0.0', undefined, '2.0.0'],
      ['^2', undefined, '2.0.0'], ['latest', { before: '2020-01-01' }, '1.0.0+a'],
      [undefined, { before: 'not a date' }, '1.0.0+a'], // only versions without a date are before it
      [undefined, { before: 0 }, '1.0.0+a'], // no date
      [undefined, { before: new Date('2022-01-01') }, '1.0.0+a'], [undefined, { defaultTag: 'nope' }, '1.0.0+a'],
    ],
  },
  {
    name: 'bin as npm normalises it',
    doc: {
      name: 'p', 'dist-tags': { latest: '1.0.0' },
      versions: {
        '1.0.0': m('1.0.0', { bin: ['./cli.js', 'lib/other.js', '../x/__proto__'] }),
        '1.1.0': m('1.1.0', { bin: { '../up': '../../bin/up.js', 'a:b': 'x\\y.js', '': 'e.js', n: 1, ['__proto__']: 'p.js' } }),
        '1.2.0': { version: '1.2.0', bin: 'cli.js' }, // no name: no bin
        '1.3.0': m('1.3.0', { bin: '' }),
        '1.4.0': m('1.4.0', { bin: { x: '' } }),
        '1.5.0': { name: '__proto__', version: '1.5.0', bin: 'cli.js' },
        '1.6.0': m('1.6.0', { bin: [1] }), // path.basename's TypeError
      },
    },
    calls: ['1.0.0', '1.1.0', '1.2.0', '1.3.0', '1.4.0', '1.5.0'].map((v) => [v, undefined, v])
      .concat([['1.6.0', undefined, 'ERR_INVALID_ARG_TYPE']]),
  },
  {
    name: 'tags: missing, after `before`, named like what every object inherits, __proto__',
    doc: JSON.stringify({
      name: 'p',
      'dist-tags': { latest: '1.1.0', gone: '5.0.0', constructor: '1.0.0', weird: 'toString', ['__proto__']: '1.0.0' },
      versions: { '1.0.0': m('1.0.0'), '1.1.0': m('1.1.0'), ['__proto__']: m('__proto__') },
      time: { '1.0.0': '2020-01-01T00:00:00.000Z', '1.1.0': '2021-01-01T00:00:00.000Z' },
    }),
    calls: [
      ['gone', undefined, 'ETARGET'], ['latest', { before: '2020-06-01' }, '1.0.0'], ['constructor', undefined, '1.0.0'],
      ['__proto__', undefined, '1.0.0'], ['hasOwnProperty', undefined, 'ETARGET'],
      ['weird', undefined, 'EINVALIDTAGNAME'], // time.toString is no date: <=toString is tried
      [undefined, { defaultTag: 'constructor' }, '1.0.0'], [undefined, { defaultTag: 'toString' }, '1.1.0'],
      ['__proto__', { before: '2019-01-01' }, 'ENOVERSIONS'],
    ],
  },
  {
    name: 'odd documents: no versions, empty, not objects, a null manifest, bad names and wanted strings',
    docs: [
      ['{"name":"p"}', [[undefined, undefined, 'ENOVERSIONS'], ['1.0.0', undefined, 'ETARGET']]],
      ['{"name":"p","versions":{},"dist-tags":{"latest":"1.0.0"}}', [[undefined, undefined, 'ENOVERSIONS']]],
      ['{"name":"p","versions":"abc","dist-tags":{"latest":"0"}}', [['latest', undefined, 'a'], [undefined, undefined, 'a']]],
      ['{"name":"p","versions":[{"version":"1.0.0"}]}', [[undefined, undefined, 'ETARGET']]],
      ['{"name":"p","versions":null,"time":null,"dist-tags":null}', [[undefined, undefined, 'ENOVERSIONS']]],
      ['[1,2]', [[undefined, undefined, 'ENOVERSIONS']]],
      ['null', [[undefined, undefined, 'TypeError']]],
      ['{"name":"p","versions":{"1.0.0":null,"1.1.0":{}}}', [['^1', undefined, 'TypeError'], ['1.0.0', undefined, 'ETARGET']]],
      ['{"name":"p","versions":{"1.0.0":null}}', [['^1', undefined, 'ETARGET']]],
      ['{"name":"p","versions":{"1.0.0":"text","1.1.0":7}}', [['1.0.0', undefined, 'text'], ['^1', undefined, 7]]],
      // Keys that semver reads once trimmed, and a prerelease without its dash.
      ['{"name":"p","versions":{"1.0.0":{"version":"1.0.0"}," 1.1.0 ":{"version":"1.1.0"},"1.2.0beta":{"version":"b"}}}',
        [['^1', undefined, '1.1.0'], ['<1.1', undefined, '1.0.0'], ['>=1.2.0-a', undefined, 'b']]],
      ['{"name":"bad name","versions":{"1.0.0":{}}}', [['1.0.0', undefined, 'EINVALIDPACKAGENAME']]],
      ['{"name":"p","versions":{"1.0.0":{}}}', [['github:a/b', undefined, 'Error'], ['a b', undefined, 'EINVALIDTAGNAME']]],
      ['{"name":"p","versions":{"1.0.0":{"version":"1.0.0"}},"time":{"1.0.0":"2030-01-01"},"dist-tags":{"latest":"1.0.0"}}',
        [['latest', { before: '2020-01-01' }, 'ENOVERSIONS'], [undefined, { before: '2020-01-01' }, 'ENOVERSIONS']]],
      ['{"name":"p","versions":{"1.0.0":{"version":"toString"}},"policyRestrictions":{"versions":{}}}',
        [['1.0.0', undefined, 'E403']]],
      ['{"name":"p","versions":{"1.0.0":{"version":"toString"}}}', [['1.0.0', undefined, 'TypeError']]],
    ],
  },
];

// What an outcome shows of itself: the version picked, the error's code
// (or class), or the value picked when it is not an object.
function summary(o) {
  if (o.error) return o.error.own.code ?? o.error.class;
  return o.value !== null && typeof o.value === 'object' ? o.value.version : o.value;
}

test('small documents: the same manifest or the same error as npm-pick-manifest', () => {
  const differ = [];
  for (const c of CASES) {
    for (const [doc, calls] of c.docs ?? [[c.doc, c.calls]]) {
      const buf = Buffer.from(typeof doc === 'string' ? doc : JSON.stringify(doc));
      for (const [wanted, options, expected] of calls) {
        const { theirs, ours } = both(buf, wanted, options);
        const where = `${c.name}: ${buf.toString().slice(0, 60)} ${JSON.stringify([wanted, options])}`;
        assert.deepEqual(summary(theirs), expected, `${where}: npm-pick-manifest gives ${show(theirs)}`);
        if (!isDeepStrictEqual(ours, theirs)) differ.push(`${where}:\n  npm  ${show(theirs)}\n  ours ${show(ours)}`);
      }
    }
  }
  assert.deepEqual(differ, []);
});

test('bin of random paths: normalised as npm-pick-manifest normalises it', () => {
  // Paths of separators, dots, drive colons and names, as strings, arrays
  // and objects (names and targets), with a manifest name or without.
  const r = random(7);
  const path = () => Array.from({ length: r.int(7) }, () => r.pick(['/', '\\', '.', '..', ':', 'a', 'b.js', ' '])).join('');
  const bins = [];
  for (let i = 0; i < 400; i++) {
    const kind = r.int(3);
    if (kind === 0) bins.push(path());
    else if (kind === 1) bins.push(Array.from({ length: r.int(4) }, path));
    else bins.push(Object.fromEntries(Array.from({ length: r.int(4) }, () => [path(), r.int(5) ? path() : 1])));
  }
  const versions = Object.fromEntries(bins.map((bin, i) => [`1.0.${i}`, { ...(i % 5 ? { name: 'p' } : {}), version: `1.0.${i}`, bin }]));
  const buf = Buffer.from(JSON.stringify({ name: 'p', versions }));
  const differ = [];
  let kept = 0;
  for (const v of Object.keys(versions)) {
    const { theirs, ours } = both(buf, v);
    if (theirs.value && theirs.value.bin) kept += 1;
    if (!isDeepStrictEqual(ours, theirs)) differ.push(`${JSON.stringify(versions[v].bin)}: npm ${show(theirs)}, ours ${show(ours)}`);
  }
  assert.deepEqual(differ, []);
  assert.ok(kept > 100, `${kept} bins kept`);
});

test('random small documents and calls: the same manifest or the same error as npm-pick-manifest', () => {
  // Versions of a few majors, loose, prerelease and odd keys among them;
  // manifests deprecated or not, with engines of several kinds; tags, times
  // (some no date), staged and restricted versions, and repeated names; each
  // asked for tags, versions and ranges under random options.
  const r = random(2027);
  const pick = (list) => r.pick(list);
  const some = (list) => list.filter(() => r.int(3) === 0);
  const KEYS = ['0.1.0', '1.0.0', '1.1.0', '1.2.0-beta.1', '1.2.0', '2.0.0-rc.0', '2.0.0', '2.1.0', 'v2.1.1', ' 2.2.0',
    '2.2.0+b', '3.0.0', 'latest', 'x'];
  const obj = (members) => `{${members.map(([k, v]) => `${JSON.stringify(k)}:${v}`).join(',')}}`;
  const manifest = (key) => {
    if (r.int(40) === 0) return pick(['null', '"text"', '7']);
    const members = [['name', '"p"'], ['version', JSON.stringify(key)]];
    if (r.int(4) === 0) members.push(['deprecated', pick(['"old"', '""', 'true', '0'])]);
    if (r.int(2) === 0) {
      members.push(['engines', obj([['node', pick(['">=12"', '">=18"', '">=99"', '12', '"*"']), ...(r.int(3) ? [] : [['npm', pick(['">=9"', '"<7"'])]])]])]);
    }
    if (r.int(10) === 0) members.push(['deprecated', pick(['"again"', 'false'])]); // a repeated name: the last counts
    return obj(members);
  };
  const DATES = ['2020-01-01T00:00:00.000Z', '2021-01-01T00:00:00.000Z', '2022-01-01T00:00:00.000Z', 'not a date'];
  const differ = [];
  let picked = 0;
  let calls = 0;
  for (let d = 0; d < 150; d++) {
    const keys = some(KEYS);
    if (keys.length === 0) keys.push(pick(KEYS));
    const versions = keys.map((k) => [k, manifest(k)]);
    if (r.int(6) === 0) versions.push([pick(keys), manifest(pick(keys))]); // a repeated version key
    const top = [['name', '"p"'], ['versions', obj(versions)]];
    const tags = [['latest', JSON.stringify(pick(keys))]];
    if (r.int(2)) tags.push(['next', JSON.stringify(pick(KEYS))]);
    top.push(['dist-tags', obj(tags)]);
    if (r.int(4)) top.push(['time', obj(some(keys).map((k) => [k, JSON.stringify(pick(DATES))]))]);
    if (r.int(4) === 0) top.push(['stagedVersions', obj([['versions', obj(some(KEYS).map((k) => [k, manifest(k)]))]])]);
    if (r.int(4) === 0) {
      top.push(['policyRestrictions', obj([['message', '"no"'], ['versions', obj(some(keys).map((k) => [k, manifest(k)]))]])]);
    }
    if (r.int(8) === 0) top.push(['dist-tags', obj([['latest', JSON.stringify(pick(keys))]])]); // the last counts
    const buf = Buffer.from(obj(top));
    for (let c = 0; c < 6; c++) {
      const wanted = pick([undefined, '*', '^1', '~2.1', '<2', '2.x', '>=2.0.0-rc.0', 'latest', 'next', pick(KEYS)]);
      const options = {
        nodeVersion: pick(['18.0.0', '22.0.0', null]),
        ...(r.int(3) ? {} : { npmVersion: pick(['8.0.0', '10.0.0']) }),
        ...(r.int(3) ? {} : { before: pick(['2020-06-01', '2021-06-01', '2030-01-01']) }),
        ...(r.int(4) ? {} : { avoid: pick(['^1', '2.x', '*']), avoidStrict: r.int(2) === 0 }),
        ...(r.int(4) ? {} : { includeStaged: true }),
      };
      const { theirs, ours } = both(buf, wanted, options);
      calls += 1;
      if (theirs.value) picked += 1;
      if (!isDeepStrictEqual(ours, theirs)) differ.push(`${buf} ${JSON.stringify([wanted, options])}:\n  npm  ${show(theirs)}\n  ours ${show(ours)}`);
    }
  }
  assert.deepEqual(differ, []);
  assert.ok(picked > calls / 3, `${picked} of ${calls} calls picked a manifest`);
});
