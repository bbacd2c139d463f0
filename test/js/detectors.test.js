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

// The cases both this suite and the C++ tests check: a `text` (a string, or
// pieces: strings and single bytes as numbers), a `path`, then the expected
// result or the `error` with its `line` and `column`.
const FIXTURE = require('../fixtures/detectors.json');
const textBytes = (text) => (Array.isArray(text)
  ? new Uint8Array(Buffer.concat(text.map((piece) => (typeof piece === 'number' ? Buffer.from([piece]) : Buffer.from(piece)))))
  : bytes(text));

// The message of a JSON error: its text, then where it was found.
const thrown = ({ error, line, column }) => (e) => e.code === 'InvalidArg' && e.message.startsWith(`${error} at line ${line} column ${column}\n\n\t`);

const PARENT_NOT_FOUND = { kind: 'ParentNotFound', start: 0, end: 0 };
const NOT_FOUND = { kind: 'NotFound', start: 0, end: 0 };

// Each case's call, checked against its expected result or error; returns
// the result.
function check(detect, c, fields) {
  const what = `${show(c.text)} ${show(c.path)}${c.note ? ` (${c.note})` : ''}`;
  if (c.error !== undefined) {
    assert.throws(() => detect(textBytes(c.text), c.path), thrown(c), what);
    return null;
  }
  const result = detect(textBytes(c.text), c.path);
  const expected = fields.filter((f) => c[f] !== undefined).map((f) => [f, c[f]]);
  assert.deepEqual(Object.entries(result), expected, what);
  return { result, what };
}

const spliceBytes = (buf, start, end, insert = '') =>
  Buffer.concat([buf.subarray(0, start), Buffer.from(insert), buf.subarray(end)]);

test('detectSetPropertyPosition: kinds, offsets and previous, in property order', () => {
  for (const c of FIXTURE.set) check(setPosition, c, ['kind', 'previous', 'start', 'end']);
});

test('detectDeletePropertyPosition: kinds and offsets, and what cutting them leaves', () => {
  for (const c of FIXTURE.delete) {
    const checked = check(deletePosition, c, ['kind', 'start', 'end']);
    if (checked === null) continue;
    const { result, what } = checked;
    assert.deepEqual(spliceBytes(Buffer.from(textBytes(c.text)), result.start, result.end), Buffer.from(textBytes(c.leaves)), what);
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
