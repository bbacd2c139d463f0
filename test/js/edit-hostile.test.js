'use strict';
// packspan/edit given arguments that fight back: values JSON.stringify
// refuses, the caller's code throwing inside it, sparse paths of huge
// length, polluted array prototypes, and input bytes that another thread
// rewrites during the call.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const { getIn } = require('../..');
const { setProperty, deleteProperty, applyEdits } = require('../../edit');
const { rewritten } = require('./support/hostile');

const ROOT = path.resolve(__dirname, '../..');
const bytes = (text) => new Uint8Array(Buffer.from(text));
const text = (buf) => Buffer.from(buf).toString();

// The three helpers on one path, with the value for the sets.
const EACH = {
  setProperty: (json, keys, value) => setProperty(json, keys, value),
  deleteProperty: (json, keys) => deleteProperty(json, keys),
  applyEdits: (json, keys, value) => applyEdits(json, [{ set: ['z'], value: 0 }, { set: keys, value }]),
};

test('a value that JSON.stringify refuses is InvalidArg with its edit; what the caller\'s code throws goes on as thrown', () => {
  const buf = bytes('{"a":{}}');
  const cyclic = { x: [1] };
  cyclic.x.push(cyclic);
  // value, what the message names
  const refused = [
    [1n, 'a BigInt'],
    [{ n: [true, Object(2n)] }, 'a BigInt'],
    [cyclic, 'a cycle'],
    // stringify stops at the BigInt before it reaches the getter
    [{ n: 1n, get later() { throw new TypeError('never run'); } }, 'a BigInt'],
  ];
  for (const [value, what] of refused) {
    const check = (at) => (err) => {
      assert.equal(err.constructor, Error);
      assert.match(err.message, new RegExp(`the value has no JSON form \\(it holds ${what}\\)$`));
      for (const [key, expected] of [['code', 'InvalidArg'], ['edit', at]]) {
        assert.deepEqual(Object.getOwnPropertyDescriptor(err, key),
          { value: expected, writable: true, enumerable: true, configurable: true }, key);
      }
      return true;
    };
    assert.throws(() => EACH.setProperty(buf, ['a', 'b'], value), check(0), what);
    assert.throws(() => EACH.applyEdits(buf, ['a', 'b'], value), check(1), what);
  }

  // The caller's own TypeErrors, one of them made by JSON.stringify itself.
  const hostMade = (() => { try { JSON.stringify(1n); } catch (err) { return err; } })();
  const thrown = [
    () => ({ toJSON() { throw new TypeError('from toJSON'); } }),
    () => ({ n: 1n, toJSON() { throw hostMade; } }),
    () => ({ get a() { throw new TypeError('from a getter'); }, b: 1n }),
    () => [new Proxy({}, { ownKeys() { throw new TypeError('from a trap'); } }), 1n],
    () => ({ n: new Number(1), m: 1n }), // the caller's valueOf below, not the BigInt
  ];
  const ownValueOf = Number.prototype.valueOf;
  try {
    Number.prototype.valueOf = function () { throw new TypeError('from valueOf'); };
    for (const make of thrown) {
      for (const call of [EACH.setProperty, EACH.applyEdits]) {
        const value = make();
        let caught;
        assert.throws(() => call(buf, ['b'], value), (err) => { caught = err; return err instanceof TypeError; });
        assert.ok(!Object.hasOwn(caught, 'code') && !Object.hasOwn(caught, 'edit'), caught.message);
      }
    }
    assert.throws(() => setProperty(buf, ['b'], { toJSON() { throw hostMade; } }), (err) => err === hostMade);
  } finally {
    Number.prototype.valueOf = ownValueOf;
  }
  // A toJSON on BigInt.prototype is the caller's code too.
  try {
    BigInt.prototype.toJSON = function () { throw new TypeError('from BigInt toJSON'); };
    assert.throws(() => setProperty(buf, ['b'], 1n), (err) => err.message === 'from BigInt toJSON' && !('code' in err));
    BigInt.prototype.toJSON = function () { return String(this); };
    assert.equal(text(setProperty(buf, ['b'], 5n)), '{"a":{},"b":"5"}');
  } finally {
    delete BigInt.prototype.toJSON;
  }
});

test('a path is read as getIn reads it: up to its first element that is not a string', () => {
  const buf = bytes('{"a":{}}');
  // Each path reads a counting getter after its bad element.
  const paths = [
    () => ['a', 5],
    () => ['a', undefined],
    () => { const p = ['a']; p.length = 2; return p; },
  ];
  for (const make of paths) {
    const run = (call) => {
      const keys = make();
      let reads = 0;
      Object.defineProperty(keys, 2, { get: () => { reads++; return 'x'; } });
      let error;
      assert.throws(() => call(buf, keys, 1), (err) => { error = err; return true; });
      return { message: error.message, code: error.code, reads };
    };
    const expected = run((json, keys) => getIn(json, keys));
    assert.equal(expected.code, 'StringExpected');
    for (const [name, call] of Object.entries(EACH)) assert.deepEqual(run(call), expected, name);
  }

  // A sparse path of the longest length costs one read, in a small heap.
  const script = `
    const { getIn } = require('.');
    const { setProperty, deleteProperty, applyEdits } = require('./edit');
    const json = Buffer.from('{"a":1}');
    const sparse = () => { const p = []; p.length = 4e9; return p; };
    const errorOf = (call) => { try { call(); } catch (err) { return [err.message, err.code]; } return 'no error'; };
    console.log(JSON.stringify([
      errorOf(() => getIn(json, sparse())),
      errorOf(() => setProperty(json, sparse(), 1)),
      errorOf(() => deleteProperty(json, sparse())),
      errorOf(() => applyEdits(json, [{ delete: ['a'] }, { set: sparse(), value: 1 }])),
    ]));`;
  const child = spawnSync(process.execPath, ['--max-old-space-size=64', '-e', script], { cwd: ROOT, encoding: 'utf8', timeout: 60000 });
  assert.equal(child.status, 0, child.stderr.slice(-500));
  const [fromGetIn, ...fromEdits] = JSON.parse(child.stdout);
  assert.deepEqual(fromGetIn, ['Expected a string, got `undefined`', 'StringExpected']);
  assert.deepEqual(fromEdits, [fromGetIn, fromGetIn, fromGetIn]);
});

test('elements of Array.prototype that refuse or swallow writes do not reach the edits', () => {
  const compact = bytes('{"a":{"b":1,"c":2},"e":{},"f":[1]}');
  const pretty = bytes(JSON.stringify({ a: { b: 1 }, e: {} }, null, 2));
  const calls = [
    () => setProperty(compact, ['a', 'd'], { x: [1, 2] }),
    () => setProperty(pretty, ['e', 'k'], { x: [1, 2] }),
    () => deleteProperty(compact, ['a', 'b']),
    () => applyEdits(compact, [
      { set: ['a', 'x'], value: 1 }, { set: ['a', 'y'], json: ' [2] ' }, { set: ['e', 'k'], value: 'v' },
      { set: ['e', 'l'], json: '3' }, { delete: ['a', 'c'] }, { delete: ['f'] }, { set: ['a', 'b'], value: null },
    ]),
    () => applyEdits(pretty, [{ set: ['a', 'n'], value: [{}] }, { set: ['e', 'k'], value: { m: 1 } }, { set: ['e', 'l'], value: 2 }]),
    () => applyEdits(compact, [{ set: ['q', 'r'], value: 1 }]),
  ];
  const outcome = (call) => {
    try {
      return text(call());
    } catch (err) {
      return { message: err.message, code: err.code, edit: err.edit, path: err.path, isArray: Array.isArray(err.path) };
    }
  };
  const expected = calls.map(outcome);
  assert.deepEqual(expected.at(-1), { message: 'Cannot set ["q","r"]: there is no object at ["q"]', code: 'InvalidArg',
    edit: 0, path: ['q', 'r'], isArray: true });
  const pollutions = {
    'read-only': { value: 'x', writable: false },
    'a setter that stores nothing': { set() {} },
  };
  for (const [name, descriptor] of Object.entries(pollutions)) {
    try {
      for (let i = 0; i < 4; i++) Object.defineProperty(Array.prototype, i, { ...descriptor, configurable: true });
      const got = calls.map(outcome);
      for (let i = 0; i < 4; i++) delete Array.prototype[i];
      assert.deepEqual(got, expected, name);
    } finally {
      for (let i = 0; i < 4; i++) delete Array.prototype[i];
    }
  }
});

test('input in shared memory that another thread rewrites gives whole documents', async () => {
  // Two documents of one length, so that a rewrite is a change of bytes in
  // place; the thread writes them in turn as fast as it can.
  const docs = ['{"name":"one","versions":{"1.0.0":{}},"a":[12]}', '{"x":{"y":"z"},"name":"two","b":{"c":{"d":[]}}}'];
  assert.equal(docs[0].length, docs[1].length);
  const { shared, stop } = await rewritten(docs);
  try {
    const edits = [{ set: ['name'], value: 'edited' }, { set: ['added'], value: { k: [1] } }, { delete: ['a'] }, { delete: ['b'] }];
    // A thousand whole texts, however fast this machine (or its emulation)
    // makes the calls, within a bound of time.
    const until = Date.now() + 20000;
    let calls = 0;
    let whole = 0;
    for (; whole < 1000 && Date.now() < until; calls++) {
      let out;
      try {
        out = applyEdits(shared, edits).toString();
      } catch (err) {
        // A copy taken mid-rewrite may be no JSON at all: refused as such.
        assert.equal(err.code, 'InvalidArg', err.message);
        continue;
      }
      assert.doesNotThrow(() => JSON.parse(out), out);
      whole++;
    }
    assert.ok(whole >= 1000, `${whole} of ${calls} calls gave a text`);
  } finally {
    await stop();
  }
});
