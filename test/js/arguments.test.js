'use strict';
// Argument conversion and the errors it throws, for every export that takes
// (json, paths).
const test = require('node:test');
const assert = require('node:assert/strict');

const packspan = require('../..');

const FUNCTIONS = ['getIn', 'hasIn', 'detectSetPropertyPosition', 'detectDeletePropertyPosition'];

const doc = Buffer.from('{"a":1}');
const typedArrayInfoFailed = { code: 'InvalidArg', message: 'Get TypedArray info failed' };
const notAnArray = { code: 'InvalidArg', message: 'Given napi value is not an array' };
const emptyPath = { code: 'InvalidArg', message: 'paths should not be empty array' };
const notAString = (rendering) => ({ code: 'StringExpected', message: `Expected a string, got \`${rendering}\`` });

function named() {}
const sparse = ['a', , 'b']; // eslint-disable-line no-sparse-arrays

// [what, arguments, expected error]
const BAD_ARGUMENTS = [
  ['no arguments', [], typedArrayInfoFailed],
  ['json a string', ['{"a":1}', ['a']], typedArrayInfoFailed],
  ['json an ArrayBuffer', [new ArrayBuffer(4), ['a']], typedArrayInfoFailed],
  ['json a DataView', [new DataView(new ArrayBuffer(4)), ['a']], typedArrayInfoFailed],
  ['json a plain array', [[123, 125], ['a']], typedArrayInfoFailed],
  ['json an Int8Array', [new Int8Array(2), ['a']], { code: 'InvalidArg', message: 'Expected $name, got 0' }],
  ['json a Uint8ClampedArray', [new Uint8ClampedArray(2), ['a']], { code: 'InvalidArg', message: 'Expected $name, got 2' }],
  ['json a Uint16Array', [new Uint16Array(2), ['a']], { code: 'InvalidArg', message: 'Expected $name, got 4' }],
  ['json a Float64Array', [new Float64Array(2), ['a']], { code: 'InvalidArg', message: 'Expected $name, got 8' }],
  ['both wrong: json is reported', ['{}', 'a'], typedArrayInfoFailed],
  ['paths missing', [doc], notAnArray],
  ['paths a string', [doc, 'a'], notAnArray],
  ['paths array-like', [doc, { 0: 'a', length: 1 }], notAnArray],
  ['paths empty', [doc, []], emptyPath],
  ['paths empty, json malformed', [Buffer.from('{"a":'), []], emptyPath],
  ['paths [0]', [doc, [0]], notAString('number 0')],
  ['paths [-1.5]', [doc, [-1.5]], notAString('number -1.5')],
  ['paths [true]', [doc, [true]], notAString('boolean true')],
  ['paths [null]', [doc, [null]], notAString('null')],
  ['paths [undefined]', [doc, [undefined]], notAString('undefined')],
  ['paths with a hole', [doc, sparse], notAString('undefined')],
  ['paths of a huge length', [doc, Object.assign([], { length: 2 ** 32 - 1 })], notAString('undefined')],
  ['paths [10n]', [doc, [10n]], notAString('bigint 10')],
  ['paths [Symbol]', [doc, [Symbol('s')]], notAString('symbol')],
  ['paths [String object]', [doc, [new String('a')]], notAString('object "a"')],
  ['paths [object]', [doc, ['a', { b: [1, 'c'] }]], notAString('object {"b":[1,"c"]}')],
  ['paths [long object]', [doc, [{ k: 'x'.repeat(100) }]], notAString(`object {"k":"${'x'.repeat(58)}...`)],
  ['paths [function]', [doc, [named]], notAString('function named')],
  ['paths [anonymous function]', [doc, [() => {}].map((f) => (Object.defineProperty(f, 'name', { value: '' }), f))], notAString('function')],
];

for (const fn of FUNCTIONS) {
  test(`${fn} rejects bad arguments with exact message and code`, () => {
    for (const [what, args, expected] of BAD_ARGUMENTS) {
      assert.throws(() => packspan[fn](...args), (e) => {
        assert.equal(Object.getPrototypeOf(e), Error.prototype, what);
        assert.deepEqual({ code: e.code, message: e.message }, expected, what);
        return true;
      });
    }
  });

  test(`${fn} ignores this and extra arguments`, () => {
    const expected = packspan[fn](doc, ['a']);
    assert.deepEqual(packspan[fn].call({}, doc, ['a'], 'extra', 1), expected);
  });

  test(`${fn}: an exception thrown while converting paths wins over the module's error`, () => {
    const boom = new Error('boom');
    const throwingGetter = Object.defineProperty([], 0, { get() { throw boom; } });
    const throwingToJSON = [{ toJSON() { throw boom; } }];
    const throwingName = [Object.defineProperty(function f() {}, 'name', { get() { throw boom; } })];
    const circular = {};
    circular.self = circular;
    for (const paths of [throwingGetter, throwingToJSON, throwingName]) {
      assert.throws(() => packspan[fn](doc, paths), (e) => e === boom);
    }
    // JSON.stringify itself throws on a cycle: that TypeError reaches the caller.
    assert.throws(() => packspan[fn](doc, [circular]), (e) => e instanceof TypeError && !('code' in e));
  });
}

// A getter run while paths is converted may detach or shrink the json
// buffer; the bytes are read only afterwards, so the call sees the buffer as
// it is then.
test('json detached or shrunk during paths conversion is read as it is afterwards', () => {
  const eofAtStart = { code: 'InvalidArg', message: 'EOF while parsing at line 1 column 1\n\n\t\n\t^\n' };
  const detach = (u) => structuredClone(u.buffer, { transfer: [u.buffer] });
  for (const fn of FUNCTIONS) {
    const viaIndexGetter = new Uint8Array(Buffer.from('{"a":1}'));
    const paths = Object.defineProperty([], 0, { get() { detach(viaIndexGetter); return 'a'; } });
    assert.throws(() => packspan[fn](viaIndexGetter, paths), eofAtStart, fn);
    assert.equal(viaIndexGetter.length, 0);

    const viaHole = new Uint8Array(Buffer.from('{"a":1}'));
    const holey = ['a', , 'b']; // eslint-disable-line no-sparse-arrays
    Object.defineProperty(Array.prototype, 1, { configurable: true, get() { detach(viaHole); return 'x'; } });
    try {
      assert.throws(() => packspan[fn](viaHole, holey), eofAtStart, fn);
    } finally {
      delete Array.prototype[1];
    }

    if (typeof ArrayBuffer.prototype.resize === 'function') {
      const buffer = new ArrayBuffer(8, { maxByteLength: 8 });
      const tracking = new Uint8Array(buffer);
      tracking.set(Buffer.from('{"a":12}'));
      const shrink = Object.defineProperty([], 0, { get() { buffer.resize(6); return 'a'; } });
      // `{"a":1` is all that is left: the value 1 at 5..6, in an object cut
      // off before its end.
      const call = () => packspan[fn](tracking, shrink);
      if (fn === 'detectDeletePropertyPosition') {
        assert.throws(call, { message: /^EOF while parsing at line 1 column 7\n/ }, fn);
      } else {
        const expected = { getIn: { start: 5, end: 6 }, hasIn: true, detectSetPropertyPosition: { kind: 'Update', start: 5, end: 6 } };
        assert.deepEqual(call(), expected[fn], fn);
      }
    }
  }
});

test('texts of 4 GiB or more are rejected with the size message', (t) => {
  let big;
  try {
    big = Buffer.allocUnsafe(2 ** 32); // untouched pages: costs no memory
  } catch {
    t.skip('cannot allocate a 4 GiB buffer here');
    return;
  }
  const tooLarge = {
    code: 'InvalidArg',
    message: 'Only support JSON less than 4 GB, the input JSON is too large here, len is 4294967296',
  };
  for (const fn of FUNCTIONS) assert.throws(() => packspan[fn](big, ['a']), tooLarge, fn);
});
