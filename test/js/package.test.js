'use strict';
// new Package(data): what it accepts, what it rejects and how; the class's
// shape; members on receivers that are not instances.
const test = require('node:test');
const assert = require('node:assert/strict');

const { Package } = require('../..');
const corpus = require('./support/corpus');

// Exact-size bytes (a pooled Buffer would hide reads past the end).
const bytes = (text) => new Uint8Array(Buffer.from(text));
const raw = (...parts) => Uint8Array.from(parts.flatMap((p) => (typeof p === 'string' ? [...Buffer.from(p)] : p)));

const at = (text, line, column) => (message) => message.startsWith(`${text} at line ${line} column ${column}\n\n\t`);

function rejects(fn, code, message) {
  assert.throws(fn, (err) => {
    assert.equal(err.constructor, Error);
    assert.equal(err.code, code);
    if (typeof message === 'function') assert.ok(message(err.message), err.message);
    else assert.equal(err.message, message);
    return true;
  });
}

test('the JSON conformance suite: y_ accepted, n_ rejected with InvalidArg, i_ either', { skip: corpus.conformanceSkip }, () => {
  const wrong = [];
  for (const { name: file, bytes: data } of corpus.conformanceCases()) {
    let outcome;
    try {
      outcome = new Package(data) instanceof Package ? 'accepted' : 'not an instance';
    } catch (err) {
      outcome = err.code === 'InvalidArg' && err.constructor === Error ? 'rejected' : `threw ${err.code}: ${err.message}`;
    }
    const expected = { y: ['accepted'], n: ['rejected'], i: ['accepted', 'rejected'] }[file[0]];
    if (!expected.includes(outcome)) wrong.push(`${file}: ${outcome}`);
  }
  assert.deepEqual(wrong, []);
});

test('constructor errors: messages, codes and which fault wins', () => {
  const cases = [
    // [arguments, code, message]
    [[], 'InvalidArg', 'Get TypedArray info failed'],
    [['{}'], 'InvalidArg', 'Get TypedArray info failed'],
    [[new ArrayBuffer(2)], 'InvalidArg', 'Get TypedArray info failed'],
    [[new DataView(new ArrayBuffer(2))], 'InvalidArg', 'Get TypedArray info failed'],
    [[new Uint8ClampedArray(2)], 'InvalidArg', 'Expected $name, got 2'],
    [[new Int8Array(2)], 'InvalidArg', 'Expected $name, got 0'],
    [[new Float64Array(2)], 'InvalidArg', 'Expected $name, got 8'],
    [[new Uint8Array(0)], 'InvalidArg', 'EOF while parsing at line 1 column 1\n\n\t\n\t^\n'],
    [[bytes('  \n ')], 'InvalidArg', at('EOF while parsing', 2, 2)],
    [[bytes('{"a":1} x')], 'InvalidArg', at('JSON has non-whitespace trailing characters after the value', 1, 9)],
    [[bytes('{"a":1}{"b":2}')], 'InvalidArg', at('JSON has non-whitespace trailing characters after the value', 1, 8)],
    [[raw('{"a":"', [0xff], '"}')], 'InvalidArg', at('Invalid UTF-8 characters in json', 1, 7)],
    // A syntax fault or trailing bytes are reported before invalid UTF-8.
    [[raw('{"a":"', [0xff], '"')], 'InvalidArg', at('EOF while parsing', 1, 9)],
    [[raw('{"a":"', [0xff], '"} x')], 'InvalidArg', at('JSON has non-whitespace trailing characters after the value', 1, 11)],
    // A byte-order mark is not whitespace.
    [[raw([0xef, 0xbb, 0xbf], '{}')], 'InvalidArg', at('Invalid JSON value', 1, 1)],
    // Line and column count over the whole input, leading whitespace included.
    [[bytes('\n\n  {"a":}')], 'InvalidArg', at('Invalid JSON value', 3, 8)],
  ];
  for (const [args, code, message] of cases) rejects(() => new Package(...args), code, message);
});

test('without new, the constructor binds nothing to the global object', () => {
  rejects(() => Package(bytes('{}')), 'InvalidArg', 'Class constructor `Package` cannot be invoked without `new`');
  rejects(() => Package.call({}, bytes('{}')), 'InvalidArg', 'Class constructor `Package` cannot be invoked without `new`');
});

test('accepted inputs: any top-level value, whitespace around it, offsets from its first byte', () => {
  for (const text of ['[1,2]', '"text"', '42', 'null', '{}', '{"a":1}\t\r\n\t ', ' \n\r\t{"readme":"r"}']) {
    assert.ok(new Package(bytes(text)) instanceof Package, text);
  }
  for (const text of ['[1,2]', '"text"', '42', 'null']) {
    const p = new Package(bytes(text));
    assert.equal(p.readmePosition, null);
    assert.equal(p.getInPosition(['readme']), null);
    assert.deepEqual(p.diff(['1']), { addedVersions: [], removedVersions: [] });
  }
  const p = new Package(bytes('  {"name":"a"}\n'));
  assert.deepEqual(p.getInPosition(['name']), [8, 11]);
  // Padding far beyond the value is not kept, and offsets still count from it.
  const padded = new Package(bytes(`${' '.repeat(10000)}{"name":"a"}${'\n'.repeat(10000)}`));
  assert.deepEqual(padded.getInPosition(['name']), [8, 11]);
});

test('the instance keeps its own copy of exactly the view it was given', () => {
  const text = '{"name":"x","readme":"text"}';
  const buf = Buffer.from(`garbage${text}more garbage`);
  const view = buf.subarray(7, 7 + text.length);
  const p = new Package(view);
  buf.fill('}');
  assert.deepEqual(p.readmePosition, [21, 27]);
  assert.deepEqual(p.getInPosition(['name']), [8, 11]);

  // Memory another thread can write to is copied before it is checked.
  const shared = new Uint8Array(new SharedArrayBuffer(64));
  shared.set(Buffer.from(text));
  const q = new Package(shared.subarray(0, text.length));
  shared.fill(0xff);
  assert.deepEqual(q.readmePosition, [21, 27]);
});

// Every member of the prototype, in order.
const MEMBERS = [
  ['description', 'getter'], ['diff', 'method'], ['distTags', 'getter'], ['getInPosition', 'method'],
  ['getLatestVersion', 'method'], ['getMetaInfo', 'method'], ['isUnpublished', 'getter'], ['maintainers', 'getter'],
  ['name', 'getter'], ['readme', 'getter'], ['readmePosition', 'getter'], ['repository', 'getter'],
  ['time', 'getter'], ['versions', 'getter'],
];

test('the prototype holds the fourteen members in order, methods writable, accessors with a getter only', () => {
  const names = Object.getOwnPropertyNames(Package.prototype).filter((n) => n !== 'constructor');
  assert.deepEqual(names, MEMBERS.map(([name]) => name));
  for (const [name, kind] of MEMBERS) {
    const d = Object.getOwnPropertyDescriptor(Package.prototype, name);
    assert.equal(d.enumerable && d.configurable, true, name);
    if (kind === 'method') {
      assert.equal(typeof d.value, 'function', name);
      assert.equal(d.writable, true, name);
    } else {
      assert.equal(typeof d.get, 'function', name);
      assert.equal(d.set, undefined, name);
      assert.equal('value' in d, false, name);
    }
  }
  const p = new Package(bytes('{"readme":1}'));
  assert.throws(() => {
    p.readmePosition = 0; // this file is strict
  }, TypeError);
  assert.equal(typeof Package, 'function');
  assert.equal(Package.name, 'Package');
});

test('members on receivers that are not instances fail before reading anything', () => {
  const unwrap = 'Failed to unwrap exclusive reference of `Package` type from napi value';
  // The host may refuse a foreign receiver of a method before the call.
  const refused = (err) => (err.code === 'InvalidArg' && err.message === unwrap) ||
    (err instanceof TypeError && err.message === 'Illegal invocation');
  const receivers = [Package.prototype, {}, Object.create(Package.prototype), [], 5, 'x', undefined, null];
  for (const [name, kind] of MEMBERS) {
    const d = Object.getOwnPropertyDescriptor(Package.prototype, name);
    for (const receiver of receivers) {
      if (kind === 'getter') rejects(() => d.get.call(receiver), 'InvalidArg', unwrap);
      else assert.throws(() => d.value.call(receiver, ['a']), refused, name);
    }
  }
  rejects(() => Package.prototype.readmePosition, 'InvalidArg', unwrap);
  // The receiver is checked before the argument is converted.
  assert.throws(() => Package.prototype.getInPosition.call({}, 'not a path'), refused);
  assert.throws(() => Package.prototype.diff.call(Object.create(Package.prototype), 7), refused);
});

test('a subclass instance is an instance', () => {
  class Manifest extends Package {}
  const m = new Manifest(bytes('{"readme":null}'));
  assert.deepEqual(m.readmePosition, [10, 14]);
  assert.deepEqual(m.diff([]), { addedVersions: [], removedVersions: [] });
});

test('what leads an instance to its document can be neither replaced nor intercepted, and leads only to a document it keeps', () => {
  const unwrap = 'Failed to unwrap exclusive reference of `Package` type from napi value';
  const pkg = new Package(bytes('{"name":"a"}'));
  assert.deepEqual(Object.keys(pkg), []);
  assert.equal(JSON.stringify(pkg), '{}');
  const keys = Object.getOwnPropertySymbols(pkg);
  for (const key of keys) {
    const d = Object.getOwnPropertyDescriptor(pkg, key);
    assert.deepEqual([d.writable, d.enumerable, d.configurable], [false, false, false]);
    assert.throws(() => { 'use strict'; pkg[key] = 1; }, TypeError);
    assert.throws(() => Object.defineProperty(pkg, key, { value: 1 }), TypeError);
    assert.throws(() => delete pkg[key], TypeError);
  }
  // Copied together onto another object, they answer as the instance they
  // came from: they hold its document, and hold it alive.
  const name = Object.getOwnPropertyDescriptor(Package.prototype, 'name').get;
  const copy = (values, proto = Object.prototype) => {
    const fake = Object.create(proto);
    keys.forEach((key, i) => Object.defineProperty(fake, key, { value: values[i] }));
    return fake;
  };
  const genuine = keys.map((key) => pkg[key]);
  for (const proto of [Object.prototype, Package.prototype, null]) assert.equal(name.call(copy(genuine, proto)), 'a');
  // Either alone, any other value, or values of two instances that the
  // holder found does not hold (`large` has a block of its own, with one
  // document in it), lead to no document.
  const large = new Package(bytes(`{"name":"b","readme":"${'r'.repeat(100000)}"}`));
  const isStart = keys.map((key) => typeof pkg[key] === 'number');
  const [holder, start] = [genuine[isStart.indexOf(false)], genuine[isStart.indexOf(true)]];
  const [largeHolder, largeStart] = [large[keys[isStart.indexOf(false)]], large[keys[isStart.indexOf(true)]]];
  const fake = (h, s) => copy(keys.map((key, i) => (isStart[i] ? s : h)), Package.prototype);
  assert.equal(name.call(fake(largeHolder, largeStart)), 'b');
  const refused = [
    [undefined, undefined], [holder, undefined], [undefined, start], [start, holder], [largeHolder, largeStart + 8],
    [holder, start + 3], [holder, -8], [holder, String(start)], [holder, {}], [{}, start], [1, start], [null, start],
  ];
  for (const [h, s] of refused) rejects(() => name.call(fake(h, s)), 'InvalidArg', unwrap);
  assert.equal(large.name, 'b');
  // Setters and getters for those keys on the prototypes, and a frozen
  // instance, change nothing that later instances report.
  const seen = [];
  try {
    for (const key of keys) {
      for (const target of [Object.prototype, Package.prototype]) {
        Object.defineProperty(target, key, { configurable: true, get() { seen.push('get'); return 1; }, set() { seen.push('set'); } });
      }
    }
    const other = new Package(bytes('{"name":"b"}'));
    assert.equal(other.name, 'b');
    assert.equal(Object.freeze(other).name, 'b');
    assert.equal(pkg.name, 'a');
  } finally {
    for (const key of keys) {
      delete Object.prototype[key];
      delete Package.prototype[key];
    }
  }
  assert.deepEqual(seen, []);
});
