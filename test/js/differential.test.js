'use strict';
// The constructor accepts exactly what JSON.parse accepts after a strict
// UTF-8 decode, on the conformance suite and on many mutated documents; on
// every accepted object, getIn finds each top-level key where a plain scan of
// the text puts its first occurrence, and the span parses to the value
// JSON.parse gives.
//
// Where the two differ by design: JSON.parse keeps the last of duplicate
// keys, getIn the first (the scan below finds the first); TextDecoder strips
// a leading byte-order mark unless told not to, while a document starting
// with one is malformed (ignoreBOM keeps it, and JSON.parse then rejects it
// too); nesting depth is unbounded on both sides. And names are compared as
// UTF-8, where an unpaired surrogate (escaped in the text, or in a path key)
// reads as U+FFFD: "\ud800" and "\ud804" name the same member.
const test = require('node:test');
const assert = require('node:assert/strict');

const { Package, getIn } = require('../..');
const corpus = require('./support/corpus');
const { random } = require('./support/random');

const decoder = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });

// What JSON.parse makes of the bytes, or undefined when it (or the decode)
// rejects them.
function parseStrictly(bytes) {
  try {
    return { value: JSON.parse(decoder.decode(bytes)) };
  } catch {
    return undefined;
  }
}

function construct(bytes) {
  try {
    return new Package(bytes);
  } catch (err) {
    assert.equal(err.constructor, Error);
    assert.equal(err.code, 'InvalidArg', err.message);
    return undefined;
  }
}

const isWs = (b) => b === 0x20 || b === 0x09 || b === 0x0a || b === 0x0d;

// The top-level members of a valid JSON object text, in order, duplicates
// included: [key, start, end] with the value's byte span; the key as
// JSON.parse decodes it. Structural bytes
// are ASCII, so a byte scan that skips strings sees them all.
function topLevelMembers(bytes) {
  const members = [];
  let depth = 0;
  let keyStart = -1;
  let pending = null; // [key, valueStart] of the member whose value is open
  const close = (end) => {
    let e = end;
    while (isWs(bytes[e - 1])) e--;
    members.push([pending[0], pending[1], e]);
    pending = null;
  };
  for (let i = 0; i < bytes.length; i++) {
    const b = bytes[i];
    if (b === 0x22) { // a string: to its closing quote
      const start = i;
      for (i++; bytes[i] !== 0x22; i++) if (bytes[i] === 0x5c) i++;
      if (depth === 1 && pending === null) keyStart = start;
      continue;
    }
    if (b === 0x7b || b === 0x5b) depth++;
    else if (b === 0x7d || b === 0x5d) {
      if (depth === 1 && pending) close(i);
      depth--;
    } else if (depth === 1 && b === 0x3a && pending === null) {
      let v = i + 1;
      while (isWs(bytes[v])) v++;
      const key = JSON.parse(decoder.decode(bytes.subarray(keyStart, i)).trim());
      pending = [key, v];
    } else if (depth === 1 && b === 0x2c && pending) {
      close(i);
    }
  }
  return members;
}

// A key as the module compares it: each unpaired surrogate read as U+FFFD
// (String.prototype.toWellFormed, which Node.js 18 lacks).
const wellFormed = (key) => key.replace(/[\uD800-\uDFFF]/gu, '\uFFFD');

// Both decisions for one input, and for an accepted object the spans of its
// top-level keys. Returns a description of the first disagreement, or null.
function disagreement(bytes) {
  const parsed = parseStrictly(bytes);
  const pkg = construct(bytes);
  if ((pkg !== undefined) !== (parsed !== undefined)) {
    return `constructor ${pkg ? 'accepts' : 'rejects'}, JSON.parse ${parsed ? 'accepts' : 'rejects'}`;
  }
  const root = parsed?.value;
  if (root === null || typeof root !== 'object' || Array.isArray(root)) return null;
  const members = topLevelMembers(bytes);
  const count = new Map();
  for (const [key] of members) count.set(wellFormed(key), (count.get(wellFormed(key)) ?? 0) + 1);
  const seen = new Set();
  for (const [key, start, end] of members) {
    if (seen.has(wellFormed(key))) continue;
    seen.add(wellFormed(key));
    const span = getIn(bytes, [key]);
    if (span === null || span.start !== start || span.end !== end) {
      return `getIn(${JSON.stringify(key)}) gives ${JSON.stringify(span)}, the text has [${start}, ${end})`;
    }
    const value = JSON.parse(decoder.decode(bytes.subarray(start, end)));
    // Only the last of duplicate keys survives JSON.parse.
    if (count.get(wellFormed(key)) === 1) {
      try {
        assert.deepStrictEqual(value, root[key]);
      } catch {
        return `getIn(${JSON.stringify(key)}) spans a value other than JSON.parse's`;
      }
    }
  }
  if (seen.size !== new Set(Object.keys(root).map(wellFormed)).size) {
    return 'the scan and JSON.parse see different keys';
  }
  return null;
}

const hex = (bytes) => Buffer.from(bytes).toString('hex');

const KEYS = ['name', 'versions', 'dist-tags', 'latest', '', 'é', '😀', 'a"b', 'back\\slash', '\u0000', '__proto__',
  'constructor', 'toString', '\ud800'];
const SCALARS = [0, -0.5, 1e300, 123456789012345678901234567890, true, false, null, '', 'x', 'é\n😀', '\u001f',
  '\ud83d', '\udc00x'];

function randomValue(r, depth) {
  const roll = depth === 0 ? r.next() * 0.4 : r.next(); // mostly objects at the top
  if (depth < 4 && roll < 0.3) {
    const object = {};
    for (let i = r.int(5); i > 0; i--) {
      Object.defineProperty(object, r.pick(KEYS), {
        value: randomValue(r, depth + 1), writable: true, enumerable: true, configurable: true,
      });
    }
    return object;
  }
  if (depth < 4 && roll < 0.45) return Array.from({ length: r.int(4) }, () => randomValue(r, depth + 1));
  return r.pick(SCALARS);
}

// JSON text with whitespace, number forms and escapes that JSON.stringify
// never writes, and now and then a duplicated member.
function write(value, r) {
  const ws = () => (r.next() < 0.7 ? '' : r.pick([' ', '\t', '\n', '\r', ' \n  ']));
  const number = (n) => (r.next() < 0.8 ? JSON.stringify(n) : r.pick(['-0', '0e0', '1E+2', '-0.0e-0', '1.5e-400']));
  const string = (s) => JSON.stringify(s).replace(/[a-z/]/g, (c) => (r.next() < 0.1
    ? (c === '/' ? '\\/' : `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`) : c));
  const out = (v) => {
    if (Array.isArray(v)) return `[${ws()}${v.map(out).join(`${ws()},${ws()}`)}${ws()}]`;
    if (v !== null && typeof v === 'object') {
      const members = Object.keys(v).map((k) => `${ws()}${string(k)}${ws()}:${ws()}${out(v[k])}${ws()}`);
      if (members.length && r.next() < 0.15) members.push(members[0].replace(/:.*$/s, `:${ws()}"dup"`));
      return `{${members.join(',')}}`;
    }
    if (typeof v === 'number') return number(v);
    if (typeof v === 'string') return string(v);
    return JSON.stringify(v);
  };
  return ws() + out(value) + ws();
}

const STRUCTURAL = [...'{}[]:,"\\ \t\n\r0-.eE', 'true', 'null', '\\u', '\ufeff', '\u000c', '\u00a0'].map((s) => Buffer.from(s));
const INVALID_UTF8 = [[0xff], [0x80], [0xc0, 0xaf], [0xc3], [0xed, 0xa0, 0x80], [0xf4, 0x90, 0x80, 0x80],
  [0xe2, 0x82], [0xf8, 0x88, 0x80, 0x80, 0x80], [0xef, 0xbb, 0xbf]].map((b) => Buffer.from(b));

// One mutation of `bytes`: a byte changed or a bit flipped, a truncation, an
// insertion of a structural character or of an invalid UTF-8 sequence, a
// deletion, or a slice repeated.
function mutate(bytes, r) {
  const b = Buffer.from(bytes);
  const at = r.int(b.length + 1);
  switch (r.int(7)) {
    case 0: if (b.length) b[Math.min(at, b.length - 1)] = r.int(256); return b;
    case 1: if (b.length) b[Math.min(at, b.length - 1)] ^= 1 << r.int(8); return b;
    case 2: return b.subarray(0, at);
    case 3: return Buffer.concat([b.subarray(0, at), r.pick(STRUCTURAL), b.subarray(at)]);
    case 4: return Buffer.concat([b.subarray(0, at), r.pick(INVALID_UTF8), b.subarray(at)]);
    case 5: return Buffer.concat([b.subarray(0, at), b.subarray(Math.min(at + 1 + r.int(3), b.length))]);
    default: {
      const from = r.int(b.length + 1);
      return Buffer.concat([b.subarray(0, at), b.subarray(from, from + r.int(8)), b.subarray(at)]);
    }
  }
}

test('the conformance suite: the constructor decides as JSON.parse after a strict decode', { skip: corpus.conformanceSkip }, () => {
  const wrong = [];
  for (const { name: file, bytes } of corpus.conformanceCases()) {
    const problem = disagreement(bytes);
    if (problem) wrong.push(`${file}: ${problem}`);
  }
  assert.deepEqual(wrong, []);
});

test('mutated documents: the constructor decides as JSON.parse, getIn spans what JSON.parse reads', () => {
  const r = random(0x5eed);
  const tally = { accepted: 0, rejected: 0, objects: 0 };
  const wrong = [];
  for (let i = 0; i < 12000; i++) {
    let text = Buffer.from(write(randomValue(r, 0), r));
    // None for a quarter, one for half, up to three for the rest.
    const roll = r.next();
    for (let n = roll < 0.25 ? 0 : roll < 0.75 ? 1 : 2 + r.int(2); n > 0; n--) text = mutate(text, r);
    const bytes = new Uint8Array(text); // exact size, not pooled
    const problem = disagreement(bytes);
    if (problem && wrong.length < 10) wrong.push(`${hex(bytes)}: ${problem}`);
    const parsed = parseStrictly(bytes);
    if (!parsed) tally.rejected++;
    else {
      tally.accepted++;
      if (parsed.value !== null && typeof parsed.value === 'object' && !Array.isArray(parsed.value)) tally.objects++;
    }
  }
  assert.deepEqual(wrong, []);
  // Both decisions must be common for the comparison to mean anything.
  assert.ok(tally.accepted > 3000 && tally.rejected > 3000 && tally.objects > 2000, JSON.stringify(tally));
});
