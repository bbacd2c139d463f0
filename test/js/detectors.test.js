'use strict';
// detectSetPropertyPosition / detectDeletePropertyPosition: which edit a set
// or a delete makes in place, and that making it gives the changed object.
const test = require('node:test');
const assert = require('node:assert/strict');
const { random } = require('./support/random');

const {
  detectSetPropertyPosition: setPosition,
  detectDeletePropertyPosition: deletePosition,
  SetPropertyKind,
  DeletePropertyKind,
} = require('../..');

// Exact-size bytes (a pooled Buffer would hide reads past the end).
const bytes = (text) => new Uint8Array(Buffer.from(text));
const show = (v) => JSON.stringify(v);

// The message of a JSON error: its text, then where it was found.
const at = (text, line, column) => (e) => e.code === 'InvalidArg' && e.message.startsWith(`${text} at line ${line} column ${column}\n\n\t`);
const notAnObject = (found, line, column) => at(`invalid type: ${found}, expected a JSON object`, line, column);

const add = (start, previous) => (previous === undefined ? { kind: 'Add', start, end: start } : { kind: 'Add', previous, start, end: start });
const update = (start, end) => ({ kind: 'Update', start, end });
const PARENT_NOT_FOUND = { kind: 'ParentNotFound', start: 0, end: 0 };

// [text, path, expected result or a check of the thrown error]
const SET_CASES = [
  ['{"a":1}', ['a'], update(5, 6)],
  ['{"a":1,"b":2}', ['b'], update(11, 12)],
  ['{"a": "x" }', ['a'], update(6, 9)],
  ['{"a":1,"a":2}', ['a'], update(5, 6)],
  ['{"a":1,', ['a'], update(5, 6)],
  ['{"a":1}', ['b'], add(6, 'a')],
  ['{}', ['b'], add(1)],
  ['{"a":{"b":1}}', ['a', 'c'], add(11, 'b')],
  ['{"a":{}}', ['a', 'b'], add(6)],
  ['{"a":1,"b":[1,2]}', ['c'], add(16, 'b')],
  ['{"":1}', ['b'], add(5, '')],
  ['{\n  "a": 1\n}', ['b'], add(11, 'a')],
  ['{"\\u0061":1}', ['b'], add(11, 'a')],
  ['{"é":1}', ['b'], add(7, 'é')],
  ['{"a":1}', ['x', 'y'], PARENT_NOT_FOUND],
  ['{"a":1}', ['a', 'b'], notAnObject('integer `1`', 1, 6)],
  ['[1,2]', ['a'], notAnObject('sequence', 1, 1)],
  ['{"a":1,', ['b'], at('EOF while parsing', 1, 8)],
];

const cut = (kind, start, end) => ({ kind, start, end });
const NOT_FOUND = cut('NotFound', 0, 0);

// [text, path, expected result or a check of the thrown error, what is left]
const DELETE_CASES = [
  ['{"a":1}', ['a'], cut('FoundAndOnlyOne', 1, 6), '{}'],
  ['{ "a": 1 }', ['a'], cut('FoundAndOnlyOne', 1, 8), '{ }'],
  [' {"a":1}', ['a'], cut('FoundAndOnlyOne', 2, 7), ' {}'],
  ['{"a":[1,2]}', ['a'], cut('FoundAndOnlyOne', 1, 10), '{}'],
  ['{"a":1,"b":2}', ['a'], cut('FoundAtStart', 1, 7), '{"b":2}'],
  ['{"a" : 1 , "b":2}', ['a'], cut('FoundAtStart', 1, 10), '{ "b":2}'],
  ['{"a":{"b":1},"c":2}', ['a'], cut('FoundAtStart', 1, 13), '{"c":2}'],
  ['{ "a": 1, "b": 2 }', ['a'], cut('FoundAtStart', 1, 9), '{ "b": 2 }'],
  ['{"a":1,"b":2}', ['b'], cut('FoundAtMiddle', 6, 12), '{"a":1}'],
  ['{"a":1,"b":2,"c":3}', ['b'], cut('FoundAtMiddle', 6, 12), '{"a":1,"c":3}'],
  ['{"a":1,"b":2,"c":3}', ['c'], cut('FoundAtMiddle', 12, 18), '{"a":1,"b":2}'],
  ['{ "a": 1, "b": 2 }', ['b'], cut('FoundAtMiddle', 8, 16), '{ "a": 1 }'],
  ['{\n  "a": 1,\n  "b": 2\n}', ['a'], cut('FoundAtStart', 1, 11), '{\n  "b": 2\n}'],
  ['{\n  "a": 1,\n  "b": 2\n}', ['b'], cut('FoundAtMiddle', 10, 20), '{\n  "a": 1\n}'],
  ['{"x":{"a":1,"b":2}}', ['x', 'b'], cut('FoundAtMiddle', 11, 17), '{"x":{"a":1}}'],
  ['{"x":{"a":1}}', ['x', 'a'], cut('FoundAndOnlyOne', 6, 11), '{"x":{}}'],
  ['{"\\u0061":1,"b":2}', ['a'], cut('FoundAtStart', 1, 12), '{"b":2}'],
  ['{"a":1,"a":2}', ['a'], cut('FoundAtStart', 1, 7), '{"a":2}'],
  ['{"a":1}', ['b'], NOT_FOUND, '{"a":1}'],
  ['{"a":1}', ['x', 'a'], NOT_FOUND, '{"a":1}'],
  ['{"a":1}', ['a', 'b'], notAnObject('integer `1`', 1, 6)],
  ['{"a":1,', ['a'], at('EOF while parsing', 1, 8)],
];

const spliceBytes = (buf, start, end, insert = '') =>
  Buffer.concat([buf.subarray(0, start), Buffer.from(insert), buf.subarray(end)]);

test('detectSetPropertyPosition: kinds, offsets and previous, in property order', () => {
  for (const [text, path, expected] of SET_CASES) {
    const what = `${show(text)} ${show(path)}`;
    if (typeof expected === 'function') {
      assert.throws(() => setPosition(bytes(text), path), expected, what);
      continue;
    }
    const result = setPosition(bytes(text), path);
    assert.deepEqual(Object.entries(result), Object.entries(expected), what);
  }
});

test('detectDeletePropertyPosition: kinds and offsets, and what cutting them leaves', () => {
  for (const [text, path, expected, leaving] of DELETE_CASES) {
    const what = `${show(text)} ${show(path)}`;
    if (typeof expected === 'function') {
      assert.throws(() => deletePosition(bytes(text), path), expected, what);
      continue;
    }
    const result = deletePosition(bytes(text), path);
    assert.deepEqual(Object.entries(result), Object.entries(expected), what);
    assert.equal(spliceBytes(Buffer.from(text), result.start, result.end).toString(), leaving, what);
  }
});

test('kinds are the enumerations\' members', () => {
  assert.equal(setPosition(bytes('{}'), ['a']).kind, SetPropertyKind.Add);
  assert.equal(deletePosition(bytes('{}'), ['a']).kind, DeletePropertyKind.NotFound);
});

// No integer-like keys: their order in a JS object is not the text's.
const KEYS = ['a', 'b', 'name', '', 'é', '😀', 'x y', 'q"uote', 'back\\slash', 'line\nfeed', '__proto__', 'constructor'];
const SCALARS = [0, -1, 12.5, 1e21, true, false, null, '', 'str', 'é😀', '{"a":1}', 'a\\"b'];

function randomValue(r, depth) {
  const roll = r.next();
  if (depth < 3 && roll < 0.35) return randomObject(r, depth + 1);
  if (depth < 3 && roll < 0.45) return Array.from({ length: r.int(4) }, () => randomValue(r, depth + 1));
  return r.pick(SCALARS);
}

function randomObject(r, depth) {
  const object = {};
  const count = r.int(5);
  for (let i = 0; i < count; i++) {
    // As JSON.parse makes them: own data properties, `__proto__` included.
    Object.defineProperty(object, r.pick(KEYS), {
      value: randomValue(r, depth), writable: true, enumerable: true, configurable: true,
    });
  }
  return object;
}

// JSON text with random whitespace between tokens, and member names with
// some characters written as \u escapes (a pair for those beyond U+FFFF).
function writeLoose(value, r) {
  const ws = () => Array.from({ length: r.int(3) }, () => r.pick([' ', '\t', '\n', '\r\n'])).join('');
  const name = (key) => {
    if (r.next() < 0.7) return JSON.stringify(key);
    let out = '"';
    for (const unit of key.split('')) {
      const escaped = JSON.stringify(unit).slice(1, -1);
      out += escaped === unit && r.next() < 0.5 ? `\\u${unit.charCodeAt(0).toString(16).padStart(4, '0')}` : escaped;
    }
    return out + '"';
  };
  const write = (v) => {
    if (Array.isArray(v)) return `[${ws()}${v.map((e) => write(e) + ws()).join(`,${ws()}`)}]`;
    if (v !== null && typeof v === 'object') {
      return `{${ws()}${Object.keys(v).map((k) => `${name(k)}${ws()}:${ws()}${write(v[k])}${ws()}`).join(`,${ws()}`)}}`;
    }
    return JSON.stringify(v);
  };
  return ws() + write(value) + ws();
}

function writeRandomly(value, r) {
  switch (r.int(4)) {
    case 0: return JSON.stringify(value);
    case 1: return JSON.stringify(value, null, 2);
    case 2: return JSON.stringify(value, null, '\t');
    default: return writeLoose(value, r);
  }
}

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// A path into `root`: to an existing member, to a missing one of an existing
// object, or through a missing object.
function randomPath(root, r) {
  const path = [];
  let parent = root;
  for (;;) {
    const inner = Object.keys(parent).filter((k) => isObject(parent[k]));
    if (!inner.length || r.next() < 0.4) break;
    const k = r.pick(inner);
    path.push(k);
    parent = parent[k];
  }
  const missing = KEYS.filter((k) => !Object.hasOwn(parent, k));
  const keys = Object.keys(parent);
  const roll = r.next();
  if (keys.length && roll < 0.6) return { path: [...path, r.pick(keys)], parent, exists: true };
  if (missing.length && roll < 0.9) return { path: [...path, r.pick(missing)], parent, exists: false };
  if (missing.length) return { path: [...path, r.pick(missing), 'k'], parent: null, exists: false };
  return { path: [...path, r.pick(keys)], parent, exists: true };
}

const setOwn = (object, key, value) =>
  Object.defineProperty(object, key, { value, writable: true, enumerable: true, configurable: true });

test('applying the reported edit gives the object with the change made', () => {
  const ROUNDS = 3000;
  for (let seed = 1; seed <= ROUNDS; seed++) {
    const r = random(seed);
    const root = randomObject(r, 0);
    const text = writeRandomly(root, r);
    const buf = Buffer.from(text);
    const { path, parent, exists } = randomPath(root, r);
    const key = path[path.length - 1];
    const what = `seed ${seed}: ${show(text)} ${show(path)}`;
    const parentAt = (object) => path.slice(0, -1).reduce((o, k) => o[k], object);

    const set = setPosition(buf, path);
    const expectedKeys = ['kind', ...(set.previous === undefined ? [] : ['previous']), 'start', 'end'];
    assert.deepEqual(Object.keys(set), expectedKeys, what);
    if (parent === null) {
      assert.deepEqual(set, PARENT_NOT_FOUND, what);
    } else {
      let edited;
      if (exists) {
        assert.equal(set.kind, 'Update', what);
        edited = spliceBytes(buf, set.start, set.end, '1');
      } else {
        assert.equal(set.kind, 'Add', what);
        assert.equal(set.end, set.start, what);
        assert.equal(set.previous, Object.keys(parent).at(-1), what);
        const member = `${JSON.stringify(key)}:1`;
        edited = spliceBytes(buf, set.start, set.start, set.previous === undefined ? member : `,${member}`);
      }
      const expected = JSON.parse(text);
      setOwn(parentAt(expected), key, 1);
      assert.deepEqual(JSON.parse(edited.toString()), expected, `${what} -> ${show(edited.toString())}`);
    }

    const del = deletePosition(buf, path);
    assert.deepEqual(Object.keys(del), ['kind', 'start', 'end'], what);
    if (!exists) {
      assert.deepEqual(del, NOT_FOUND, what);
      continue;
    }
    const keys = Object.keys(parent);
    const kind = keys.length === 1 ? 'FoundAndOnlyOne' : keys[0] === key ? 'FoundAtStart' : 'FoundAtMiddle';
    assert.equal(del.kind, kind, what);
    const edited = spliceBytes(buf, del.start, del.end);
    const expected = JSON.parse(text);
    delete parentAt(expected)[key];
    assert.deepEqual(JSON.parse(edited.toString()), expected, `${what} -> ${show(edited.toString())}`);
  }
});
