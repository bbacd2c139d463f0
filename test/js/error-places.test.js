'use strict';
// Where a JSON error stands, on the error itself: `offset` into the caller's
// input, `line` and `column` over it, `version` for a manifest; the message
// is unchanged.
const test = require('node:test');
const assert = require('node:assert/strict');

const { getIn, hasIn, detectSetPropertyPosition, detectDeletePropertyPosition, Package } = require('../..');

const bytes = (text) => new Uint8Array(Buffer.from(text));

// The error `call` throws, with its place.
function caught(call) {
  try {
    call();
  } catch (err) {
    return err;
  }
  assert.fail('no error');
}

test('JSON errors of the exported functions carry their place in the input', () => {
  // [text, path, offset, line, column]
  const cases = [
    ['{\n  "a": tru\n}', ['a'], 12, 2, 11],
    ['', ['a'], 0, 1, 1],
    ['{"a":1,"b":', ['b'], 11, 1, 12],
    ['{\r\n"a": "x"}', ['a', 'b'], 8, 2, 6],
    [Buffer.concat([Buffer.from('{"é": 1, "b": "'), Buffer.from([0xff]), Buffer.from('"}')]), ['b'], 16, 1, 17],
  ];
  for (const [text, path, offset, line, column] of cases) {
    const buf = typeof text === 'string' ? bytes(text) : new Uint8Array(text);
    for (const fn of [getIn, hasIn, detectSetPropertyPosition, detectDeletePropertyPosition]) {
      const err = caught(() => fn(buf, path));
      assert.equal(err.code, 'InvalidArg');
      assert.deepEqual([err.offset, err.line, err.column], [offset, line, column], `${fn.name} ${JSON.stringify(text)}`);
      assert.ok(err.message.includes(` at line ${line} column ${column}\n\n\t`), err.message);
      assert.equal(Object.hasOwn(err, 'version'), false);
    }
  }
  // Argument errors have no place.
  const err = caught(() => getIn(bytes('{}'), []));
  assert.equal(Object.hasOwn(err, 'offset') || Object.hasOwn(err, 'line'), false);
});

test('a Package places its errors in the bytes given to the constructor', () => {
  const ctor = caught(() => new Package(bytes('\n\n  {"a": tru}')));
  assert.deepEqual([ctor.offset, ctor.line, ctor.column], [13, 3, 12]);
  assert.match(ctor.message, /^Invalid literal .* at line 3 column 12\n/);

  // The message counts in the document, the place in the input.
  const meta = caught(() => new Package(bytes('\n  {"name": 5}')).getMetaInfo());
  assert.match(meta.message, /at line 1 column 10\n/);
  assert.deepEqual([meta.offset, meta.line, meta.column], [12, 2, 12]);

  // A manifest's error counts in the manifest in its message, in the input
  // in its place, and names the version.
  const input = '  {"versions": {"1.0.0": {"name": "a"},\n "2.0.0": {"version": [1]}}}';
  const versions = caught(() => new Package(bytes(input)).versions);
  assert.equal(versions.version, '2.0.0');
  assert.match(versions.message, /^invalid type: sequence, expected a string at line 1 column 13\n/);
  assert.equal(input[versions.offset], '[');
  assert.deepEqual([versions.line, versions.column], [2, versions.offset - input.indexOf('\n')]);
});

test('the place is made of own data properties: a setter on Object.prototype does not run', () => {
  const seen = [];
  const keys = ['offset', 'line', 'column', 'version'];
  try {
    for (const key of keys) {
      Object.defineProperty(Object.prototype, key, { configurable: true, set() { seen.push(key); } });
    }
    const err = caught(() => new Package(bytes('{"versions": {"1": {"name": 1}}}')).versions);
    for (const key of keys) assert.equal(Object.getOwnPropertyDescriptor(err, key).writable, true, key);
    assert.deepEqual([err.offset, err.version], [28, '1']);
  } finally {
    for (const key of keys) delete Object.prototype[key];
  }
  assert.deepEqual(seen, []);
});
