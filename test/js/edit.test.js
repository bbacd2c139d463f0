'use strict';
// packspan/edit: the texts it writes, how edits combine, what it rejects,
// and that its results are those of JSON.parse, the change and
// JSON.stringify on the corpus documents.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const corpus = require('./support/corpus');
const { random } = require('./support/random');

const { setProperty, deleteProperty, applyEdits } = require('../../edit');

// Exact-size bytes (a pooled Buffer would hide reads past the end).
const bytes = (text) => new Uint8Array(Buffer.from(text));
const text = (buf) => Buffer.from(buf).toString();
const pretty = (value) => JSON.stringify(value, null, 2);

// [input, edits, the text written]
const CASES = [
  // sets: replace, add after the last member, add into an empty object
  ['{"a":1,"b":2}', [{ set: ['a'], value: [true] }], '{"a":[true],"b":2}'],
  ['{"a":1}', [{ set: ['b'], value: 'x' }, { set: ['c'], value: null }], '{"a":1,"b":"x","c":null}'],
  ['{"a": 1, "b": 2}', [{ set: ['c'], value: 3 }], '{"a": 1, "b": 2, "c": 3}'],
  ['{"a": 1}', [{ set: ['c'], value: 3 }], '{"a": 1, "c": 3}'],
  ['{"a":{}}', [{ set: ['a', 'x'], value: 1 }, { set: ['a', 'y'], value: 2 }], '{"a":{"x":1,"y":2}}'],
  ['{}', [{ set: ['x'], json: ' {"k" : [1] } ' }], '{"x":{"k" : [1] }}'],
  ['{"a":{"b":{}}}', [{ set: ['a', 'b', 'c'], value: {} }], '{"a":{"b":{"c":{}}}}'],
  // pretty-printed: siblings' line and indent, the value laid out at it
  [pretty({ a: 1, b: { c: 2 } }), [{ set: ['b', 'd'], value: { e: [1, 2] } }, { set: ['z'], value: [] }],
    pretty({ a: 1, b: { c: 2, d: { e: [1, 2] } }, z: [] })],
  [pretty({ a: { b: {} } }), [{ set: ['a', 'b', 'x'], value: 'y' }, { set: ['a', 'b', 'w'], value: { v: 1 } }],
    pretty({ a: { b: { x: 'y', w: { v: 1 } } } })],
  [pretty({ a: 1, b: 'old' }), [{ set: ['b'], value: { n: [1, {}] } }], pretty({ a: 1, b: { n: [1, {}] } })],
  ['{\n\t"a": 1\n}', [{ set: ['b'], value: [1] }], '{\n\t"a": 1,\n\t"b": [\n\t\t1\n\t]\n}'],
  ['{\r\n  "a": {}\r\n}', [{ set: ['a', 'b'], value: { c: 1 } }], '{\r\n  "a": {\r\n    "b": {\r\n      "c": 1\r\n    }\r\n  }\r\n}'],
  // deletes: one, neighbours as one run, at the start, at the end, all
  ['{"a":1,"b":2,"c":3,"d":4}', [{ delete: ['b'] }, { delete: ['c'] }], '{"a":1,"d":4}'],
  ['{"a":1,"b":2,"c":3,"d":4}', [{ delete: ['b'] }, { delete: ['a'] }], '{"c":3,"d":4}'],
  ['{"a":1,"b":2,"c":3,"d":4}', [{ delete: ['d'] }, { delete: ['c'] }, { delete: ['a'] }], '{"b":2}'],
  ['{"a":1,"b":2,"c":3}', [{ delete: ['a'] }, { delete: ['c'] }, { delete: ['b'] }], '{}'],
  ['{ "a" : 1 , "b" : 2 }', [{ delete: ['a'] }, { delete: ['b'] }], '{ }'],
  [pretty({ a: 1, b: 2, c: 3 }), [{ delete: ['a'] }, { delete: ['b'] }], pretty({ c: 3 })],
  [pretty({ a: 1, b: 2, c: 3 }), [{ delete: ['b'] }, { delete: ['c'] }], pretty({ a: 1 })],
  ['{"x":{"a":1},"y":2}', [{ delete: ['x', 'a'] }, { delete: ['y'] }], '{"x":{}}'],
  // deletes with sets in the same object
  ['{"a":1,"b":2}', [{ delete: ['a'] }, { delete: ['b'] }, { set: ['c'], value: 3 }], '{"c":3}'],
  [pretty({ a: 1, b: 2 }), [{ delete: ['a'] }, { delete: ['b'] }, { set: ['c'], value: 3 }], pretty({ c: 3 })],
  ['{"a":1,"b":2,"c":3}', [{ delete: ['c'] }, { set: ['b'], value: 9 }, { set: ['d'], value: 4 }], '{"a":1,"b":9,"d":4}'],
  ['{"a":1,"b":2}', [{ set: ['a'], value: 0 }, { delete: ['b'] }], '{"a":0}'],
  // repeated deletes, a delete inside a deleted member, an absent one
  ['{"a":{"b":1},"c":2}', [{ delete: ['a'] }, { delete: ['a', 'b'] }, { delete: ['a'] }, { delete: ['q'] }], '{"c":2}'],
  // keys as the text spells them: escapes decoded, __proto__ an ordinary key
  ['{"\\u0061":1}', [{ set: ['a'], value: 2 }, { set: ['__proto__'], value: { x: 1 } }], '{"\\u0061":2,"__proto__":{"x":1}}'],
  ['{"é":1}', [{ set: ['é'], value: 'ü' }, { set: ['\u2028'], value: '\ud800' }], '{"é":"ü","\u2028":"\\ud800"}'],
  // keys compared as UTF-8: an unpaired surrogate reads as U+FFFD, a pair as its character
  ['{"\\ud800":1,"\\ud83d\\ude00":2}', [{ set: ['\udbff'], value: 3 }, { delete: ['😀'] }], '{"\\ud800":3}'],
];

test('edits write these texts', () => {
  for (const [input, edits, expected] of CASES) {
    const buf = bytes(input);
    const before = Buffer.from(buf);
    const out = applyEdits(buf, edits);
    assert.equal(text(out), expected, `${JSON.stringify(input)} ${JSON.stringify(edits)}`);
    assert.ok(Buffer.isBuffer(out));
    assert.deepEqual(Buffer.from(buf), before, 'the input is unchanged');
  }
});

test('setProperty and deleteProperty: a new Buffer, or null when there is nothing to set into or delete', () => {
  const buf = bytes('{"a":{"b":1}}');
  assert.equal(text(setProperty(buf, ['a', 'b'], 2)), '{"a":{"b":2}}');
  assert.equal(text(setProperty(buf, ['a', 'c'], 2)), '{"a":{"b":1,"c":2}}');
  assert.equal(setProperty(buf, ['x', 'c'], 2), null);
  assert.equal(text(deleteProperty(buf, ['a', 'b'])), '{"a":{}}');
  assert.equal(deleteProperty(buf, ['a', 'x']), null);
  assert.equal(deleteProperty(buf, ['x', 'y']), null);
  assert.equal(text(applyEdits(buf, [{ delete: ['x', 'y'] }])), '{"a":{"b":1}}');
  const copy = applyEdits(buf, []);
  assert.equal(text(copy), '{"a":{"b":1}}');
  assert.notEqual(copy.buffer, buf.buffer);
});

const invalid = (pattern, extra = {}) => (err) => {
  assert.equal(err.code, 'InvalidArg');
  assert.match(err.message, pattern);
  for (const [k, v] of Object.entries(extra)) assert.deepEqual(err[k], v, k);
  return true;
};

test('contradictory edits, a set with no object to go in and bad values are rejected', () => {
  const buf = bytes('{"a":{"b":1},"c":2}');
  const cases = [
    [[{ set: ['c'], value: 1 }, { set: ['c'], value: 2 }], invalid(/^Contradictory edits: edit 0 sets \["c"\] and edit 1 sets the same property$/, { edit: 1, other: 0 })],
    [[{ delete: ['c'] }, { set: ['c'], value: 2 }], invalid(/edit 0 deletes \["c"\] and edit 1 sets the same property/)],
    [[{ delete: ['a'] }, { set: ['a', 'b'], value: 2 }], invalid(/edit 0 deletes \["a"\] and edit 1 sets a property inside \["a"\]/)],
    [[{ set: ['a', 'x'], value: 2 }, { set: ['a'], value: {} }], invalid(/edit 1 sets \["a"\] and edit 0 sets a property inside/)],
    [[{ set: ['a'], value: {} }, { delete: ['a', 'b'] }], invalid(/edit 0 sets \["a"\] and edit 1 deletes a property inside/)],
    [[{ set: ['x', 'y'], value: 1 }], invalid(/^Cannot set \["x","y"\]: there is no object at \["x"\]$/, { edit: 0, path: ['x', 'y'] })],
    [[{ set: ['c', 'y'], value: 1 }], invalid(/^invalid type: integer `2`, expected a JSON object at line 1 column 18/, { offset: 17 })],
    [[{ set: ['q'], json: '[1,]' }], invalid(/^JSON has a comma after the last value/, { edit: 0, offset: 3 })],
    [[{ set: ['q'], json: '1 2' }], invalid(/^JSON has non-whitespace trailing characters/, { edit: 0 })],
    [[{ set: ['q'], json: '' }], invalid(/^EOF while parsing at line 1 column 1/)],
    [[{ set: ['q'], json: 5 }], invalid(/`json` must be a string or a Uint8Array/)],
    [[{ set: ['q'], json: new Uint16Array(2) }], invalid(/^Expected \$name, got 4$/, { edit: 0 })],
    [[{ set: ['q'], value: undefined }], invalid(/edit 0: the value has no JSON form/)],
    [[{ set: ['q'] }], invalid(/edit 0 must have either `value` or `json`/)],
    [[{ set: ['q'], value: 1, json: '1' }], invalid(/either `value` or `json`/)],
    [[{ set: ['q'], delete: ['q'] }], invalid(/edit 0 must have either `set` or `delete`/)],
    [[null], invalid(/edit 0 is not an object/)],
    [[{ set: [], value: 1 }], invalid(/^paths should not be empty array$/)],
    [[{ delete: [0] }], (err) => err.code === 'StringExpected'],
    [[{ delete: 'a' }], invalid(/^Given napi value is not an array$/)],
  ];
  for (const [edits, check] of cases) assert.throws(() => applyEdits(buf, edits), check, JSON.stringify(edits));
  assert.throws(() => applyEdits(buf, {}), invalid(/edits must be an array/));
  assert.throws(() => setProperty(buf, ['q'], () => 1), invalid(/setProperty: the value has no JSON form/));
  assert.throws(() => setProperty(buf, ['q'], 1n), invalid(/^setProperty: the value has no JSON form \(it holds a BigInt\)$/, { edit: 0 }));
  assert.equal(text(buf), '{"a":{"b":1},"c":2}');
});

test('the whole input must be one well-formed JSON value; its errors give their place', () => {
  const cases = [
    ['{"a":1} x', /^JSON has non-whitespace trailing characters after the value at line 1 column 9/, 8, 1, 9],
    ['{"a":1,\n"b":}', /^Invalid JSON value at line 2 column 5/, 12, 2, 5],
    ['{"a":1,"b":', /^EOF while parsing/, 11, 1, 12],
    ['{"a":"\xff"}', /^Invalid UTF-8 characters in json/, 6, 1, 7],
  ];
  for (const [input, pattern, offset, line, column] of cases) {
    const buf = input.includes('\xff') ? Buffer.from(input, 'latin1') : bytes(input);
    for (const call of [() => setProperty(buf, ['a'], 2), () => deleteProperty(buf, ['a']), () => applyEdits(buf, [])]) {
      assert.throws(call, invalid(pattern, { offset, line, column }), input);
    }
  }
  // A path needs an object at the top; with no edits any one value will do.
  assert.throws(() => deleteProperty(bytes(' [1]'), ['a']), invalid(/^invalid type: sequence, expected a JSON object/, { offset: 1 }));
  assert.equal(text(applyEdits(bytes(' [1] '), [])), ' [1] ');
  assert.throws(() => setProperty('{}', ['a'], 1), invalid(/^Get TypedArray info failed$/));
  assert.throws(() => applyEdits(new Uint16Array(2), []), invalid(/^Expected \$name, got 4$/));
});

test('the caller\'s code and prototypes do not steer the edits', () => {
  const buf = bytes('{"a":1,"b":2}');
  const keys = ['value', 'json', 'set', 'delete', 'get', 'raw', 'code', 'edit'];
  try {
    for (const key of keys) {
      Object.defineProperty(Object.prototype, key, { __proto__: null, value: ['a'], configurable: true, writable: true });
    }
    assert.equal(text(applyEdits(buf, [{ delete: ['b'] }, { set: ['c'], value: 3 }])), '{"a":1,"c":3}');
    assert.throws(() => applyEdits(buf, [{ set: ['x', 'y'], value: 1 }]), (err) => Object.hasOwn(err, 'code') && Object.hasOwn(err, 'edit'));
  } finally {
    for (const key of keys) delete Object.prototype[key];
  }
  // A toJSON that rewrites the input runs before its bytes are read.
  const doc = Buffer.from('{"a":1,"b":2}');
  const out = applyEdits(doc, [{ set: ['a'], value: { toJSON() { doc.write('{"x":5,"b":2}'); return 7; } } }]);
  assert.equal(text(out), '{"x":5,"b":2,"a":7}');
  // A path whose elements change as they are read is read once.
  let reads = 0;
  const changing = ['q'];
  Object.defineProperty(changing, 0, { get: () => (reads++ ? 'other' : 'k') });
  assert.equal(text(setProperty(buf, changing, 1)), '{"a":1,"b":2,"k":1}');
});

// Edits of every kind on a package document, picked at random, and the
// same change made to the parsed value.
function editsFor(doc, rnd) {
  const versions = Object.keys(doc.versions ?? {});
  const edits = [];
  const pickVersion = () => versions[rnd.int(versions.length)];
  if (versions.length) {
    // Neighbours, the first and the last, in any order.
    const at = rnd.int(versions.length);
    for (const v of new Set([versions[at], versions[at + 1] ?? versions[0], versions[0], versions[versions.length - 1]])) {
      if (v !== undefined) edits.push({ delete: ['versions', v] });
    }
    const kept = pickVersion();
    if (!edits.some((e) => e.delete[1] === kept)) {
      edits.push({ set: ['versions', kept, 'description'], value: `patched ${kept}` });
      edits.push({ delete: ['versions', kept, 'dist'] });
    }
  }
  edits.push({ set: ['versions', '999.0.0'], json: JSON.stringify({ name: doc.name, version: '999.0.0', dist: { shasum: 'x' } }) });
  edits.push({ set: ['versions', '999.1.0'], value: { name: doc.name, version: '999.1.0', nested: { a: [1, { b: {} }] } } });
  edits.push({ set: ['time', '999.0.0'], value: '2030-01-01T00:00:00.000Z' });
  edits.push({ set: ['dist-tags', 'latest'], value: '999.0.0' });
  edits.push({ set: ['dist-tags', 'next'], value: '999.1.0' });
  edits.push({ set: ['name'], value: `${doc.name}-\u00e9` });
  edits.push({ delete: ['_id'] });
  edits.push({ delete: ['no-such-member'] });
  edits.push({ set: ['scratch'], value: {} });
  return edits.sort(() => rnd.next() - 0.5);
}

function viaParse(source, edits) {
  const root = JSON.parse(source);
  // Members added to an object added in the same batch go in after it.
  for (const e of edits) {
    const keys = e.set ?? e.delete;
    let parent = root;
    for (const k of keys.slice(0, -1)) parent = parent?.[k];
    if (e.delete) {
      if (parent && typeof parent === 'object') delete parent[keys[keys.length - 1]];
    } else {
      parent[keys[keys.length - 1]] = e.json !== undefined ? JSON.parse(e.json) : structuredClone(e.value);
    }
  }
  return root;
}

// The same members in the same order, and the same values: compared as
// JSON.stringify writes both (much faster than a deep comparison of large
// documents), with a deep comparison to show a difference.
function sameDocument(actual, expected, file) {
  if (JSON.stringify(actual) !== JSON.stringify(expected)) assert.deepStrictEqual(actual, expected, file);
}

test('on the corpus documents, compact and pretty-printed, edits of every kind give what the JSON.parse route gives', { skip: corpus.skip }, () => {
  const rnd = random(16);
  let checked = 0;
  for (const { label: file, read } of corpus.documents()) {
    const raw = read();
    const source = raw.toString();
    const doc = corpus.parsedOrRejected(raw, file, (bytes) => applyEdits(bytes, []));
    if (doc === undefined) continue;
    if (doc === null || typeof doc !== 'object' || Array.isArray(doc)) continue;
    const prettySource = pretty(doc);
    for (const [buf, text] of [[raw, source], [Buffer.from(prettySource), prettySource]]) {
      const edits = editsFor(doc, rnd);
      const out = applyEdits(buf, edits);
      sameDocument(JSON.parse(out.toString()), viaParse(text, edits), file);
      // One at a time, through setProperty and deleteProperty (on the
      // smaller documents: parsing the large ones again is most of the time).
      for (const e of raw.length < 4e6 ? edits.slice(0, 2) : []) {
        const one = e.delete ? deleteProperty(buf, e.delete)
          : e.json !== undefined ? applyEdits(buf, [e]) : setProperty(buf, e.set, e.value);
        const expected = viaParse(text, [e]);
        sameDocument(one === null ? doc : JSON.parse(one.toString()), expected, file);
      }
      checked++;
    }
  }
  assert.ok(checked >= 2);
});

// A random object a few levels deep, keys from a small set so that edits
// meet existing members, neighbours and empty objects.
function randomObject(rnd, depth) {
  const out = {};
  const n = rnd.int(depth > 0 ? 5 : 3);
  for (let i = 0; i < n; i++) {
    const key = rnd.pick(KEYS);
    out[key] = depth > 0 && rnd.next() < 0.4 ? randomObject(rnd, depth - 1) : rnd.pick(SCALARS);
  }
  return out;
}
const KEYS = ['a', 'b', 'c', 'd', 'é', ''];
const SCALARS = [0, -1.5, 'x', '', true, false, null, [1, [2]], []];

// JSON with whitespace of every kind between tokens (some none).
function spaced(value, rnd) {
  const ws = () => ['', '', ' ', '\n  ', '\t', '\r\n'][rnd.int(6)];
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return JSON.stringify(value);
  const members = Object.entries(value).map(([k, v]) => `${ws()}${JSON.stringify(k)}${ws()}:${ws()}${spaced(v, rnd)}${ws()}`);
  return members.length ? `{${members.join(',')}}` : `{${ws()}}`;
}

// The paths of a parsed object, and some one key longer that are not there.
function pathsOf(value, prefix = [], out = []) {
  for (const [k, v] of Object.entries(value)) {
    out.push([...prefix, k]);
    if (v !== null && typeof v === 'object' && !Array.isArray(v)) pathsOf(v, [...prefix, k], out);
  }
  return out;
}

test('random edits of random objects, in random layouts, give what the JSON.parse route gives', () => {
  const rnd = random(1616);
  let applied = 0;
  let rejected = 0;
  for (let round = 0; round < 3000; round++) {
    const value = randomObject(rnd, 3);
    const layouts = [JSON.stringify(value), pretty(value), spaced(value, rnd), JSON.stringify(value, null, '\t')];
    const source = layouts[round % layouts.length];
    const existing = pathsOf(value);
    const edits = [];
    for (let n = 1 + rnd.int(6); n > 0; n--) {
      const base = existing.length && rnd.next() < 0.7 ? rnd.pick(existing) : [];
      const keys = rnd.next() < 0.3 ? [...base, rnd.pick(KEYS)] : base.length ? base : [rnd.pick(KEYS)];
      const r = rnd.next();
      edits.push(r < 0.4 ? { delete: keys }
        : r < 0.8 ? { set: keys, value: rnd.next() < 0.5 ? rnd.pick(SCALARS) : randomObject(rnd, 1) }
          : { set: keys, json: ` ${JSON.stringify(rnd.pick(SCALARS))}\n` });
    }
    let out;
    try {
      out = applyEdits(bytes(source), edits);
    } catch (err) {
      // Rejected: two edits overlap, a set has no object to go in, or a
      // path runs through a value that is not an object.
      assert.match(err.message, /^(Contradictory edits|Cannot set|invalid type: .*, expected a JSON object)/,
        `${source} ${JSON.stringify(edits)}`);
      rejected++;
      continue;
    }
    const expected = viaParse(source, edits);
    assert.deepStrictEqual(JSON.parse(text(out)), expected, `${JSON.stringify(source)} ${JSON.stringify(edits)}`);
    applied++;
  }
  assert.ok(applied > 1000 && rejected > 100, `${applied} applied, ${rejected} rejected`);
});

test('deep nesting, in the text and in a path, is read without recursion', () => {
  const depth = 1e6;
  const deep = bytes(`{"a":${'['.repeat(depth)}${']'.repeat(depth)},"b":1}`);
  assert.equal(deleteProperty(deep, ['b']).length, deep.length - 6);
  assert.equal(setProperty(deep, ['c'], 2).length, deep.length + 6);
  assert.throws(() => setProperty(bytes(`{"a":${'['.repeat(depth)}}`), ['c'], 2), { code: 'InvalidArg' });
  // A path 100,000 keys deep through as many objects.
  const keys = new Array(1e5).fill('k');
  const nested = bytes(`${'{"k":'.repeat(keys.length)}0${'}'.repeat(keys.length)}`);
  assert.equal(text(setProperty(nested, keys, 1)).slice(keys.length * 5 - 3, keys.length * 5 + 2), 'k":1}');
  assert.equal(text(applyEdits(nested, [{ delete: keys }, { set: [...keys.slice(0, -1), 'j'], value: [] }]))
    .slice(keys.length * 5 - 5, keys.length * 5 + 4), '{"j":[]}}');
});

test('the helpers work in worker threads, each with its own addon instance', async () => {
  const { Worker } = require('node:worker_threads');
  const script = `
    const { parentPort } = require('node:worker_threads');
    const { applyEdits } = require(${JSON.stringify(path.resolve(__dirname, '../../edit'))});
    parentPort.postMessage(applyEdits(Buffer.from('{"a":1}'), [{ set: ['b'], value: 2 }, { delete: ['a'] }]).toString());`;
  const results = await Promise.all([0, 1, 2].map(() => new Promise((resolve, reject) => {
    const worker = new Worker(script, { eval: true });
    worker.once('message', resolve);
    worker.once('error', reject);
  })));
  assert.deepEqual(results, ['{"b":2}', '{"b":2}', '{"b":2}']);
});
