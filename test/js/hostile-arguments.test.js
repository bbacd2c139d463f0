'use strict';
// Arguments built to trip the module up, for every export and member: views
// that are empty, detached, offset or pooled with other JSON around them;
// paths whose conversion runs JavaScript (getters that detach or throw, a
// throwing toJSON in the value a message renders, holes filled from a
// polluted Array.prototype, a proxy); memory another thread rewrites during
// the calls; receivers that are not instances. Each has a stated result.
// (arguments.test.js covers the paths conversion of the four functions.)
const test = require('node:test');
const assert = require('node:assert/strict');
const { once } = require('node:events');
const { Worker } = require('node:worker_threads');

const packspan = require('../..');

const { Package, SetPropertyKind, DeletePropertyKind } = packspan;
const FUNCTIONS = ['getIn', 'hasIn', 'detectSetPropertyPosition', 'detectDeletePropertyPosition'];

const bytes = (text) => new Uint8Array(Buffer.from(text)); // exact size, not pooled
const detach = (u8) => structuredClone(u8.buffer, { transfer: [u8.buffer] });
const boom = new Error('boom');
const isBoom = (err) => err === boom;

const eofAt = (column, excerpt) => ({
  code: 'InvalidArg',
  message: `EOF while parsing at line 1 column ${column}\n\n\t${excerpt}\n\t${'.'.repeat(column - 1)}^\n`,
});
const EOF_EMPTY = eofAt(1, '');

// Calls `fn` and gives what came of it: { value } or { error }.
function outcome(fn) {
  try {
    return { value: fn() };
  } catch (error) {
    return { error };
  }
}

function expectError(fn, expected, what) {
  const { value, error } = outcome(fn);
  assert.ok(error, `${what}: returned ${JSON.stringify(value)}`);
  if (typeof expected === 'function') assert.ok(expected(error), `${what}: ${error}`);
  else assert.deepEqual({ code: error.code, message: error.message }, expected, what);
}

// All entries that take bytes, called on `view` with the path ['a'].
const BYTE_ENTRIES = [
  ...FUNCTIONS.map((name) => [name, (view) => packspan[name](view, ['a'])]),
  ['new Package', (view) => new Package(view)],
];

test('empty and detached views read as an empty text, whatever surrounds them', () => {
  const views = [
    ['zero-length view into a document', () => Buffer.from('{"a":1}').subarray(3, 3)],
    ['zero-length Uint8Array', () => new Uint8Array(0)],
    ['detached before the call', () => {
      const u8 = bytes('{"a":1}');
      detach(u8);
      return u8;
    }],
    ['view of a detached buffer', () => {
      const u8 = bytes('{"a":1}');
      const view = u8.subarray(1, 4);
      detach(u8);
      return view;
    }],
  ];
  for (const [what, make] of views) {
    for (const [name, call] of BYTE_ENTRIES) expectError(() => call(make()), EOF_EMPTY, `${name}, ${what}`);
  }
});

test('a view is read from its own start to its own end, never the bytes around it', () => {
  // `{"a":12` inside `{"a":[0]}{"a":123}`: reading one byte too far would
  // find 123, or accept the document.
  const truncated = Buffer.from('{"a":[0]}{"a":123}').subarray(9, 16);
  const eof = eofAt(8, '{"a":12');
  const expected = {
    getIn: { value: { start: 5, end: 7 } },
    hasIn: { value: true },
    detectSetPropertyPosition: { value: { kind: SetPropertyKind.Update, start: 5, end: 7 } },
    detectDeletePropertyPosition: { error: eof },
    'new Package': { error: eof },
  };
  for (const [name, call] of BYTE_ENTRIES) {
    const { value, error } = outcome(() => call(truncated));
    if (expected[name].error) assert.deepEqual({ code: error?.code, message: error?.message }, expected[name].error, name);
    else assert.deepEqual(value, expected[name].value, name);
  }

  // A pooled Buffer shares its memory with other small Buffers: decoys
  // allocated before and after it are no part of it.
  Buffer.from('{"a":"decoy before"}');
  const pooled = Buffer.from('{"a":{"b":1}}');
  Buffer.from('{"a":"decoy after"}');
  assert.ok(pooled.byteOffset > 0 || pooled.buffer.byteLength > pooled.length, 'not a pooled Buffer');
  const offset = Buffer.from(`[1,2,3]${'{"a":{"b":1}}'}"junk"`).subarray(7, 20);
  for (const [what, view] of [['pooled', pooled], ['offset', offset]]) {
    assert.deepEqual(packspan.getIn(view, ['a', 'b']), { start: 10, end: 11 }, what);
    assert.equal(packspan.hasIn(view, ['a', 'c']), false, what);
    assert.deepEqual(packspan.detectSetPropertyPosition(view, ['a', 'c']),
      { kind: SetPropertyKind.Add, previous: 'b', start: 11, end: 11 }, what);
    assert.deepEqual(packspan.detectDeletePropertyPosition(view, ['a', 'b']),
      { kind: DeletePropertyKind.FoundAndOnlyOne, start: 6, end: 11 }, what);
    const pkg = new Package(view);
    assert.deepEqual(pkg.getInPosition(['a', 'b']), [10, 11], what);
    assert.deepEqual(pkg.getInPosition(['a']), [5, 12], what);
  }
});

// The Package members that take a path or a list of strings, with the
// result for the path ['a'] on DOC.
const DOC = '{"a":{"b":1},"versions":{"a":{}}}';
const LIST_MEMBERS = [
  ['getInPosition', (pkg, list) => pkg.getInPosition(list), [5, 12]],
  ['diff', (pkg, list) => pkg.diff(list), { addedVersions: [], removedVersions: [] }],
];

test('Package members: conversion of their list argument runs hostile JavaScript safely', () => {
  for (const [name, call, expected] of LIST_MEMBERS) {
    // Detaching the buffer the instance was made from changes nothing: the
    // instance has its own copy.
    const source = bytes(DOC);
    const pkg = new Package(source);
    const detaching = Object.defineProperty([], 0, { enumerable: true, get() { detach(source); return 'a'; } });
    assert.deepEqual(call(pkg, detaching), expected, `${name}, getter detaching the source`);
    assert.equal(source.length, 0);

    const throwing = Object.defineProperty([], 0, { get() { throw boom; } });
    expectError(() => call(pkg, throwing), isBoom, `${name}, throwing getter`);
    // The message for a non-string renders it with JSON.stringify.
    expectError(() => call(pkg, [{ toJSON() { throw boom; } }]), isBoom, `${name}, throwing toJSON`);
  }
});

test('a Proxy of an array is not an array: rejected before any trap runs', () => {
  const notAnArray = { code: 'InvalidArg', message: 'Given napi value is not an array' };
  const traps = [];
  const proxy = new Proxy(['a'], {
    get(target, key) { traps.push(key); throw boom; },
    getPrototypeOf() { traps.push('getPrototypeOf'); throw boom; },
  });
  const text = bytes(DOC);
  for (const fn of FUNCTIONS) expectError(() => packspan[fn](text, proxy), notAnArray, fn);
  const pkg = new Package(text);
  for (const [name, call] of LIST_MEMBERS) expectError(() => call(pkg, proxy), notAnArray, name);
  assert.deepEqual(traps, []);
});

test('holes in a path read through a polluted Array.prototype, as any JavaScript read does', () => {
  const text = bytes('{"a":{"x":{"b":1}},"versions":{"1":{}}}');
  const holey = ['a', , 'b']; // eslint-disable-line no-sparse-arrays
  Object.defineProperty(Array.prototype, 1, { configurable: true, writable: true, value: 'x' });
  try {
    assert.deepEqual(packspan.getIn(text, holey), { start: 15, end: 16 });
    assert.equal(packspan.hasIn(text, holey), true);
    assert.deepEqual(packspan.detectSetPropertyPosition(text, holey), { kind: SetPropertyKind.Update, start: 15, end: 16 });
    assert.deepEqual(packspan.detectDeletePropertyPosition(text, holey),
      { kind: DeletePropertyKind.FoundAndOnlyOne, start: 11, end: 16 });
    const pkg = new Package(text);
    assert.deepEqual(pkg.getInPosition(holey), [15, 16]);
    assert.deepEqual(pkg.diff(['1', , 'y']), { addedVersions: [], removedVersions: ['x', 'y'] }); // eslint-disable-line no-sparse-arrays
  } finally {
    delete Array.prototype[1];
  }
  Object.defineProperty(Array.prototype, 1, { configurable: true, get() { throw boom; } });
  try {
    for (const fn of FUNCTIONS) expectError(() => packspan[fn](text, holey), isBoom, fn);
    const pkg = new Package(text);
    for (const [name, call] of LIST_MEMBERS) expectError(() => call(pkg, holey), isBoom, name);
  } finally {
    delete Array.prototype[1];
  }
  assert.equal(Object.getOwnPropertyNames(Array.prototype).includes('1'), false);
});

// Every member of the prototype, read or called on `receiver`.
function members() {
  return Object.getOwnPropertyNames(Package.prototype).filter((n) => n !== 'constructor').map((name) => {
    const d = Object.getOwnPropertyDescriptor(Package.prototype, name);
    return d.get ? [name, 'getter', (receiver) => d.get.call(receiver)]
      : [name, 'method', (receiver) => d.value.call(receiver, ['a'])];
  });
}

test('members on copies and proxies of an instance', () => {
  const pkg = new Package(bytes(DOC));
  const unwrap = { code: 'InvalidArg', message: 'Failed to unwrap exclusive reference of `Package` type from napi value' };
  // The host checks a method's receiver itself, before the call.
  const illegal = (err) => err instanceof TypeError && err.message === 'Illegal invocation';
  // A structured clone copies no hidden property: it has no document.
  const clone = structuredClone(pkg);
  assert.equal(Object.getPrototypeOf(clone), Object.prototype);
  for (const [name, kind, call] of members()) {
    expectError(() => call(clone), kind === 'getter' ? unwrap : illegal, `${name} on a structuredClone`);
  }
  // A Proxy of an instance, and an object whose prototype is one, are
  // refused by the host as receivers of methods; getters read through them
  // to the instance's own document.
  for (const [what, receiver] of [['a Proxy', new Proxy(pkg, {})], ['an object whose prototype is an instance', Object.create(pkg)]]) {
    for (const [name, kind, call] of members()) {
      if (kind === 'getter') assert.deepEqual(call(receiver), call(pkg), `${name} on ${what}`);
      else expectError(() => call(receiver), illegal, `${name} on ${what}`);
    }
  }
  // A trap that throws throws through a getter.
  const throwing = new Proxy(pkg, { get() { throw boom; } });
  for (const [name, kind, call] of members()) if (kind === 'getter') expectError(() => call(throwing), isBoom, name);
  assert.deepEqual(pkg.getInPosition(['a']), [5, 12]);
});

// A worker rewrites a SharedArrayBuffer, byte by byte, between documents of
// the same length and random bytes, for as long as the main thread calls.
const REWRITER = `
const { workerData } = require('node:worker_threads');
const { shared, control, variants } = workerData;
const target = new Uint8Array(shared);
const flags = new Int32Array(control);
Atomics.store(flags, 1, 1);
Atomics.notify(flags, 1);
let seed = 1;
for (let round = 0; Atomics.load(flags, 0) === 0; round++) {
  const variant = variants[round % variants.length];
  for (let i = 0; i < target.length; i++) target[i] = variant[i];
  seed = (seed * 1103515245 + 12345) >>> 0;
  target[seed % target.length] = seed >>> 24;
}
`;

const VARIANTS = [
  '{"name":"pkg","readme":"x","versions":{"1.0.0":{"name":"pkg","dist":{"fileCount":3}}},"dist-tags":{"latest":"1.0.0"}}',
  '{"name":"\\u00e9\\ud83d\\ude00","time":{"unpublished":{}},"maintainers":[{"name":"m"}],"repository":"r/r"}',
  '[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]',
  '{"a":{"b":"\\"\\\\\\/\\b\\f\\n\\r\\t"},"versions":"no","dist-tags":[],"time":null,"name":["not","a","string"]}',
];

// Large documents are checked as they are copied, small ones after.
const LARGE_VARIANTS = [
  VARIANTS[0].replace('"readme":"x"', `"readme":"${'x\\"'.repeat(20000)}","list":[${'[1,{"a":true}],'.repeat(3000)}0]`),
  ...VARIANTS.slice(1),
];

for (const [size, variantTexts, rounds] of [['small', VARIANTS, 3000], ['large', LARGE_VARIANTS, 150]]) {
test(`memory rewritten by another thread during the calls (${size} documents): every answer is a legal one`, async () => {
  const VARIANTS = variantTexts;
  const length = Math.max(...VARIANTS.map((v) => Buffer.byteLength(v)));
  const variants = VARIANTS.map((v) => Buffer.concat([Buffer.from(v), Buffer.alloc(length - Buffer.byteLength(v), 0x20)]));
  const shared = new SharedArrayBuffer(length);
  const control = new SharedArrayBuffer(8);
  const flags = new Int32Array(control);
  const worker = new Worker(REWRITER, { eval: true, workerData: { shared, control, variants } });
  const exited = once(worker, 'exit');
  while (Atomics.load(flags, 1) === 0) Atomics.wait(flags, 1, 0, 50);

  const view = new Uint8Array(shared);
  const paths = [['a'], ['a', 'b'], ['name'], ['versions', '1.0.0', 'dist'], ['x', 'y']];
  const kinds = { set: new Set(Object.values(SetPropertyKind)), delete: new Set(Object.values(DeletePropertyKind)) };
  const inside = (start, end) => Number.isInteger(start) && Number.isInteger(end) && start >= 0 && start <= end && end <= length;
  const legalValue = {
    getIn: (v) => v === null || (inside(v.start, v.end) && v.start < v.end),
    hasIn: (v) => typeof v === 'boolean',
    detectSetPropertyPosition: (v) => kinds.set.has(v.kind) && inside(v.start, v.end),
    detectDeletePropertyPosition: (v) => kinds.delete.has(v.kind) && inside(v.start, v.end),
  };
  const tally = { answers: 0, errors: 0, instances: 0 };
  const isReaderError = (err) => err.constructor === Error && err.code === 'InvalidArg';
  try {
    // On a loaded machine every construction may meet the worker in the
    // middle of a rewrite: then the rounds go on, for a while, until one
    // has met a whole document.
    const deadline = Date.now() + 20000;
    for (let round = 0; round < rounds || (tally.instances === 0 && Date.now() < deadline); round++) {
      const path = paths[round % paths.length];
      for (const fn of FUNCTIONS) {
        const { value, error } = outcome(() => packspan[fn](view, path));
        if (error) assert.ok(isReaderError(error), `${fn}: ${error}`);
        else assert.ok(legalValue[fn](value), `${fn}: ${JSON.stringify(value)}`);
        tally[error ? 'errors' : 'answers']++;
      }
      const made = outcome(() => new Package(view));
      if (made.error) {
        assert.ok(isReaderError(made.error), String(made.error));
        continue;
      }
      tally.instances++;
      // An instance holds what it checked: every member answers, and
      // answers the same again, however the memory changes meanwhile.
      for (const [name, , call] of members()) {
        const first = outcome(() => call(made.value));
        const again = outcome(() => call(made.value));
        if (first.error) {
          assert.ok(isReaderError(first.error), `${name}: ${first.error}`);
          assert.equal(again.error?.message, first.error.message, name);
        } else {
          assert.deepStrictEqual(again.value, first.value, name);
        }
      }
    }
  } finally {
    Atomics.store(flags, 0, 1);
    await exited;
  }
  assert.ok(tally.answers > 0 && tally.errors > 0 && tally.instances > 0, JSON.stringify(tally));
});
}

// Bytes of two values flip between their own, a letter and a space as fast
// as a worker can write them: a lookup reads each byte once, so it either
// finds a value whole, where it lies, or fails. Nothing it read may be read
// again: a digit taken after it was checked could be gone, and a value
// trimmed of trailing spaces after it was read could lose its last byte.
test('values whose bytes change as they are read are found whole or not at all', async () => {
  const shared = new SharedArrayBuffer(16);
  const view = new Uint8Array(shared);
  view.set(Buffer.from('{"a":5,"b":[7]} '));
  const control = new SharedArrayBuffer(8);
  const flags = new Int32Array(control);
  const worker = new Worker(`
    const { workerData: { shared, control } } = require('node:worker_threads');
    const view = new Uint8Array(shared);
    const flags = new Int32Array(control);
    Atomics.store(flags, 1, 1);
    Atomics.notify(flags, 1);
    const states = [[5, [0x35, 0x78, 0x20]], [12, [0x37, 0x78, 0x20]], [13, [0x5d, 0x20]]];
    for (let round = 0; Atomics.load(flags, 0) === 0; round++) {
      for (const [at, bytes] of states) {
        view[at] = bytes[round % bytes.length];
        view[at] = bytes[0];
      }
    }
  `, { eval: true, workerData: { shared, control } });
  const exited = once(worker, 'exit');
  while (Atomics.load(flags, 1) === 0) Atomics.wait(flags, 1, 0, 50);
  // `5` and `[7]` or `[ ]`: the only values the text can hold at these paths.
  const whole = { a: { start: 5, end: 6 }, b: { start: 11, end: 14 } };
  const tally = { found: 0, failed: 0 };
  try {
    // Two seconds, and longer on a loaded machine, until the worker has been
    // seen both between and in the middle of its writes.
    const until = Date.now() + 2000;
    const deadline = Date.now() + 20000;
    while (Date.now() < until || ((tally.found === 0 || tally.failed === 0) && Date.now() < deadline)) {
      for (const key of ['a', 'b']) {
        const { value, error } = outcome(() => packspan.getIn(view, [key]));
        if (error) {
          assert.equal(error.code, 'InvalidArg', String(error));
          tally.failed++;
        } else {
          assert.deepEqual({ ...value }, whole[key], key);
          tally.found++;
        }
      }
    }
  } finally {
    Atomics.store(flags, 0, 1);
    await exited;
  }
  assert.ok(tally.found > 0 && tally.failed > 0, JSON.stringify(tally));
});
