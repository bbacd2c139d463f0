'use strict';
// getIn / hasIn: where the value at a path lies, or whether there is one.
const test = require('node:test');
const assert = require('node:assert/strict');

const { getIn, hasIn } = require('../..');

// Exact-size bytes (a pooled Buffer would hide reads past the end).
const bytes = (text) => new Uint8Array(Buffer.from(text));
const raw = (...parts) => Uint8Array.from(parts.flatMap((p) => (typeof p === 'string' ? [...Buffer.from(p)] : p)));

// The message of a JSON error: its text, then where it was found.
const at = (text, line, column) => (message) => message.startsWith(`${text} at line ${line} column ${column}\n\n\t`);
const notAnObject = (found, line, column) => at(`invalid type: ${found}, expected a JSON object`, line, column);

// [text, path, expected]: a span [start, end], null for a miss, or a check
// of the thrown message.
const CASES = [
  // The worked example.
  ['{"a":{"b":[1,2]}}', ['a', 'b'], [10, 15]],
  ['{"a":{"b":[1,2]}}', ['a'], [5, 16]],
  ['{"a":{"b":[1,2]}}', ['a', 'c'], null],
  ['{"a":{"b":[1,2]}}', ['a', 'b', 'c'], notAnObject('sequence', 1, 11)],
  ['{"a": "x" }', ['a'], [6, 9]],
  ['{"a": [ 1 ] }', ['a'], [6, 11]],
  ['\t\r\n {"a" :\n\t{ "b" : true\r\n}\n}', ['a', 'b'], [20, 24]],
  ['{"a":1,"b":{"c":null},"d":-0.5e3}', ['d'], [26, 32]],
  ['{"a":1,"b":{"c":null},"d":-0.5e3}', ['b', 'c'], [16, 20]],
  // Misses.
  ['{"a":1}', ['b'], null],
  ['{}', ['a'], null],
  ['{ }', ['a'], null],
  ['{"a":{}}', ['a', 'b'], null],
  ['{"a":1}', ['A'], null],
  ['{"a":1}', ['x', 'y'], null],
  // Keys are keys: no index steps, numbers as strings.
  ['{"0":1}', ['0'], [5, 6]],
  ['[1,2]', ['0'], notAnObject('sequence', 1, 1)],
  ['{"":5}', [''], [4, 5]],
  // First of duplicate names wins.
  ['{"a":1,"a":2}', ['a'], [5, 6]],
  ['{"a":{"x":1},"a":{"y":2}}', ['a', 'y'], null],
  // Names are compared decoded, byte for byte.
  ['{"\\u0061":1}', ['a'], [10, 11]],
  ['{"\\u0061":1}', ['\\u0061'], null],
  ['{"a\\"b\\\\c\\/d\\n":1}', ['a"b\\c/d\n'], [16, 17]],
  ['{"é":1,"😀":2}', ['😀'], [15, 16]],
  ['{"\\u00e9":1}', ['é'], [10, 11]],
  ['{"\\ud83d\\ude00":1}', ['😀'], [16, 17]],
  ['{"e\\u0301":1}', ['é'], null],
  // A lone surrogate escape decodes to U+FFFD, as a JS string's does.
  ['{"\\ud800":1}', ['\ud800'], [10, 11]],
  ['{"\\udc00x":1}', ['\ufffdx'], [11, 12]],
  // Through a value that is not an object.
  ['{"a":"x\\ty"}', ['a', 'b'], notAnObject('string "x\\ty"', 1, 6)],
  ['{"a":12}', ['a', 'b'], notAnObject('integer `12`', 1, 6)],
  ['{"a":1.5}', ['a', 'b'], notAnObject('floating point `1.5`', 1, 6)],
  ['{"a":true}', ['a', 'b'], notAnObject('boolean `true`', 1, 6)],
  ['{"a":null}', ['a', 'b'], at('invalid type: null, expected a JSON object', 1, 6)],
  ['"a"', ['a'], notAnObject('string "a"', 1, 1)],
  // Nothing after the target is read; what comes before it is checked.
  ['{"a":1} trailing garbage', ['a'], [5, 6]],
  ['{"a":1,"b":', ['a'], [5, 6]],
  ['{"a":1,"b":', ['b'], (m) => m === 'EOF while parsing at line 1 column 12\n\n\t":1,"b":\n\t........^\n'],
  ['{"a":[1,}],"b":2}', ['b'], at('Invalid JSON value', 1, 9)],
  ['{"a":tru,"b":2}', ['b'], at('Invalid literal (`true`, `false`, or a `null`) while parsing', 1, 9)],
  ['{"a":1 "b":2}', ['b'], at("Expected this character to be either a ',' or a '}' while parsing", 1, 8)],
  ['{"a":1,}', ['b'], at('Expected this character to be \'"\' or \'}\'', 1, 8)],
  ['{"a" 1}', ['b'], at("Expected this character to be a ':' while parsing", 1, 6)],
  ['{\n"a":}', ['a'], at('Invalid JSON value', 2, 5)],
  ['{"a":[1', ['a'], at('EOF while parsing', 1, 8)],
  ['', ['a'], (m) => m === 'EOF while parsing at line 1 column 1\n\n\t\n\t^\n'],
  ['   ', ['a'], at('EOF while parsing', 1, 4)],
];

const show = (v) => JSON.stringify(v);

test('spans, misses and errors of getIn, with hasIn agreeing', () => {
  for (const [text, path, expected] of CASES) {
    const what = `${show(text)} ${show(path)}`;
    const json = bytes(text);
    if (typeof expected === 'function') {
      for (const fn of [getIn, hasIn]) {
        assert.throws(() => fn(json, path), (e) => {
          assert.equal(e.code, 'InvalidArg', what);
          assert.ok(expected(e.message), `${what}: ${show(e.message)}`);
          return true;
        });
      }
      continue;
    }
    const span = getIn(json, path);
    if (expected === null) {
      assert.equal(span, null, what);
      assert.equal(hasIn(json, path), false, what);
      continue;
    }
    assert.deepEqual(span, { start: expected[0], end: expected[1] }, what);
    assert.deepEqual(Object.keys(span), ['start', 'end']);
    assert.equal(Object.getPrototypeOf(span), Object.prototype);
    assert.equal(hasIn(json, path), true, what);
  }
});

test('every call returns a fresh span object', () => {
  const json = bytes('{"a":1}');
  assert.notEqual(getIn(json, ['a']), getIn(json, ['a']));
});

test('a view into a larger buffer is read from its own start', () => {
  const whole = Buffer.from('xxxxx{"a":[1]}yyyy');
  assert.deepEqual(getIn(whole.subarray(5, 14), ['a']), { start: 5, end: 8 });
});

test('UTF-8 is checked from the start of the text to the end of the found value', () => {
  const invalid = at('Invalid UTF-8 characters in json', 1, 7);
  const ROWS = [
    // [bytes, path, expected]
    [raw('{"x":"', [0xff], '","a":1}'), ['a'], invalid],                 // in a value passed over
    [raw('{"x":"', [0xc3], '","a":1}'), ['a'], invalid],                 // a cut sequence
    [raw('{"x":"', [0xed, 0xa0, 0x80], '","a":1}'), ['a'], invalid],     // an encoded surrogate
    [raw('{"x":"', [0xc0, 0xaf], '","a":1}'), ['a'], invalid],           // an overlong form
    [raw('{"a":"', [0xff], '"}'), ['a'], invalid],                       // inside the target
    [raw('{"a":1,"x":"', [0xff], '"}'), ['a'], [5, 6]],                  // after the target
    [raw('{"x":"', [0xff], '"}'), ['a'], null],                          // key absent
    [raw('{"é":"', [0xf0, 0x9f, 0x98, 0x80], '"}'), ['é'], [6, 12]],     // valid multi-byte
  ];
  for (const [json, path, expected] of ROWS) {
    const what = `${show([...json])} ${show(path)}`;
    if (typeof expected === 'function') {
      assert.throws(() => getIn(json, path), (e) => e.code === 'InvalidArg' && expected(e.message), what);
      assert.throws(() => hasIn(json, path), (e) => e.code === 'InvalidArg' && expected(e.message), what);
    } else if (expected === null) {
      assert.equal(getIn(json, path), null, what);
      assert.equal(hasIn(json, path), false, what);
    } else {
      assert.deepEqual(getIn(json, path), { start: expected[0], end: expected[1] }, what);
    }
  }
});

test('deep nesting before and at the target does not exhaust the stack', () => {
  const depth = 200000;
  const deep = '['.repeat(depth) + ']'.repeat(depth);
  const json = bytes(`{"skip":${deep},"a":${deep}}`);
  assert.deepEqual(getIn(json, ['a']), { start: depth * 2 + 13, end: depth * 4 + 13 });
});

// A tiny seeded PRNG, so a failure can be replayed.
function mulberry32(seed) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

test('spans agree with JSON.parse on random documents', () => {
  const rand = mulberry32(0x5eed);
  const int = (n) => Math.floor(rand() * n);
  const pick = (list) => list[int(list.length)];
  const KEY_CHARS = ['a', 'b', 'k', '0', ' ', '"', '\\', '/', '\n', '\t', '\u0001', 'é', '€', '😀', '\ud800'];
  const WS = ['', '', '', ' ', '\n', '\t', '\r\n', '  '];
  const ws = () => pick(WS);

  const randomKey = () => Array.from({ length: int(4) }, () => pick(KEY_CHARS)).join('');
  const randomScalar = () => pick([
    () => null, () => true, () => false,
    () => int(2000) - 1000,
    () => (rand() - 0.5) * 10 ** int(12),
    () => randomKey() + 'text',
  ])();
  function randomValue(depth) {
    const r = rand();
    if (depth > 4 || r < 0.4) return randomScalar();
    if (r < 0.55) return Array.from({ length: int(4) }, () => randomValue(depth + 1));
    const object = {};
    for (let n = int(6); n > 0; n--) Object.defineProperty(object, randomKey(), {
      value: randomValue(depth + 1), enumerable: true, writable: true, configurable: true,
    });
    return object;
  }
  // A name or string written with some characters as \u escapes.
  const writeString = (s) => {
    let out = '"';
    for (const ch of s) {
      const escaped = JSON.stringify(ch).slice(1, -1);
      if (escaped === ch && rand() < 0.2) {
        for (let i = 0; i < ch.length; i++) out += '\\u' + ch.charCodeAt(i).toString(16).padStart(4, '0');
      } else {
        out += escaped;
      }
    }
    return out + '"';
  };
  function write(value) {
    if (Array.isArray(value)) return '[' + ws() + value.map((v) => write(v) + ws()).join(',' + ws()) + ']';
    if (value !== null && typeof value === 'object') {
      const members = Object.entries(value).map(([k, v]) => writeString(k) + ws() + ':' + ws() + write(v) + ws());
      return '{' + ws() + members.join(',' + ws()) + '}';
    }
    return typeof value === 'string' ? writeString(value) : JSON.stringify(value);
  }
  let checked = 0;
  for (let round = 0; round < 300; round++) {
    const root = {};
    for (let n = 1 + int(5); n > 0; n--) root[randomKey() + n] = randomValue(1);
    const text = ws() + write(root) + ws();
    const json = bytes(text);
    const parsed = JSON.parse(text);
    for (let p = 0; p < 5; p++) {
      // A random walk down objects from the root.
      const path = [];
      let node = parsed;
      do {
        const keys = Object.keys(node);
        if (keys.length === 0) break;
        const key = pick(keys);
        path.push(key);
        node = node[key];
      } while (node !== null && typeof node === 'object' && !Array.isArray(node) && rand() < 0.6);
      if (path.length === 0) continue;
      const what = `round ${round} ${show(path)}`;
      const span = getIn(json, path);
      assert.ok(span, what);
      const piece = Buffer.from(json.subarray(span.start, span.end)).toString();
      assert.deepEqual(JSON.parse(piece), node, what);
      assert.match(piece, /^\S[\s\S]*\S$|^\S$/, what);
      assert.equal(getIn(json, [...path.slice(0, -1), path.at(-1) + '\u0000missing']), null, what);
      checked++;
    }
  }
  assert.ok(checked > 1000, `only ${checked} paths checked`);
});
