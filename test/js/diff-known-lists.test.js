'use strict';
// diff against known lists of every shape: in the document's order (the
// common case, matched without hashing and often without a set of the
// known strings), out of it, with duplicates on either side, and strings
// long enough to make the argument's buffer grow.
const test = require('node:test');
const assert = require('node:assert/strict');

const { Package } = require('../..');
const { random } = require('./support/random');

// What diff must give, from the members in document order: each distinct
// unknown key once with the span of its last occurrence, each distinct
// known string missing from the document once.
function expectedDiff(members, known) {
  const spans = new Map();
  for (const { key, span } of members) spans.set(key, span);
  const knownSet = new Set(known);
  return {
    added: [...spans].filter(([key]) => !knownSet.has(key)).sort(),
    removed: [...knownSet].filter((v) => !spans.has(v)).sort(),
  };
}

// A versions object written by hand, so that keys can repeat; the spans of
// its values within the text.
function documentOf(keys, rng) {
  let text = '{"versions":{';
  const members = [];
  keys.forEach((key, i) => {
    if (i > 0) text += ',';
    text += `${JSON.stringify(key)}:`;
    const value = rng.pick(['{}', '{"dist":{"tarball":"t"}}', '[1,{"a":"}"}]', '"x"', '7']);
    members.push({ key, span: [Buffer.byteLength(text), Buffer.byteLength(text) + Buffer.byteLength(value)] });
    text += value;
  });
  return { pkg: new Package(Buffer.from(`${text}}}`)), members };
}

function assertDiffIs(pkg, members, known, label) {
  const { addedVersions, removedVersions } = pkg.diff(known);
  const expected = expectedDiff(members, known);
  assert.deepEqual([...addedVersions].sort(), expected.added, label);
  assert.deepEqual([...removedVersions].sort(), expected.removed, label);
}

test('diff: known lists in, out of and partly in document order, duplicates on both sides', () => {
  const rng = random(0x5eed1);
  const shapes = {
    inOrder: (keys) => keys.slice(0, keys.length - rng.int(4)),
    // The document's later repeats of these keys are not new.
    firstOccurrences: (keys) => [...new Set(keys)],
    firstHalf: (keys) => keys.slice(0, keys.length >> 1),
    withGaps: (keys) => keys.filter(() => rng.int(5) !== 0),
    withStrangers: (keys) => keys.flatMap((k) => (rng.int(6) === 0 ? [`${k}-x`, k] : [k])),
    repeated: (keys) => keys.flatMap((k) => (rng.int(4) === 0 ? [k, k] : [k])),
    reversed: (keys) => [...keys].reverse(),
    shuffled: (keys) => [...keys].sort(() => rng.next() - 0.5),
    empty: () => [],
  };
  for (let round = 0; round < 200; round++) {
    const distinct = Array.from({ length: 1 + rng.int(40) }, (_, i) => `${i}.${rng.int(3)}.0`);
    // Some keys occur again later in the document.
    const keys = distinct.flatMap((k) => (rng.int(8) === 0 ? [k, rng.pick(distinct)] : [k]));
    const { pkg, members } = documentOf(keys, rng);
    for (const [shape, make] of Object.entries(shapes)) {
      assertDiffIs(pkg, members, make(keys), `round ${round}, ${shape}: ${keys}`);
    }
  }
});

test('diff: long and short argument strings keep their bytes while the buffer grows', () => {
  const rng = random(0x5eed2);
  const keys = [];
  for (let i = 0; i < 3000; i++) {
    // Now and then a string far longer than the buffer's room so far.
    keys.push(i % 500 === 7 ? `${i}-${'é'.repeat(20000 + i)}` : `${i}.0.0-${'b'.repeat(rng.int(40))}`);
  }
  const { pkg, members } = documentOf(keys, rng);
  assertDiffIs(pkg, members, keys, 'all known');
  // Each long string changed in its last character only is a different one.
  const changed = keys.map((k) => (k.length > 1000 ? `${k.slice(0, -1)}e` : k));
  assertDiffIs(pkg, members, changed, 'long ones changed');
  assert.equal(pkg.diff(changed).removedVersions.length, 6);
});

test('diff: a long known list reads each element once, in order, as a short one does', () => {
  // Keys that the list's reading must keep apart or bring together: a
  // colon and digits, the empty key, two- to four-byte characters, and an
  // unpaired surrogate escape, which reads as U+FFFD on both sides.
  const keys = ['1:2', '12:3', '', 'é', 'ü.1', '\u4e2d', '😀', '\ufffd', 'a'.repeat(300), 'abcd-é-fghij-😀-klmnop\u4e2d'];
  const doc = Buffer.from(`{"versions":{${keys.map((k) => `${JSON.stringify(k)}:{}`).join(',')},"\\ud800x":{}}}`);
  const pkg = new Package(doc);
  const filler = Array.from({ length: 20 }, (_, i) => `9.${i}.0`);
  const sorted = (d) => ({ added: d.addedVersions.map(([v]) => v).sort(), removed: [...d.removedVersions].sort() });
  const cases = [
    // [label, known, added, removed]
    ['every key', [...filler, ...keys, '\udbffx'], [], filler],
    ['lone surrogates either way', [...filler, '\udc00', '\ud800x'], keys.filter((k) => k !== '\ufffd'), filler],
    ['none of them', filler, [...keys, '\ufffdx'], filler],
  ];
  for (const [label, known, added, removed] of cases) {
    assert.deepEqual(sorted(pkg.diff(known)), { added: [...added].sort(), removed: [...removed].sort() }, label);
  }

  // Getters run once each, in index order, holes read through the prototype.
  const reads = [];
  const list = [...filler];
  const hole = filler.length + keys.length;
  list.length = hole + 1;
  keys.forEach((key, k) => Object.defineProperty(list, 20 + k, { get() { reads.push(20 + k); return key; } }));
  Object.defineProperty(Array.prototype, hole, { configurable: true, get() { reads.push(hole); return '\ud800x'; } });
  try {
    assert.deepEqual(sorted(pkg.diff(list)), { added: [], removed: [...filler].sort() });
  } finally {
    delete Array.prototype[hole];
  }
  assert.deepEqual(reads, Array.from({ length: keys.length + 1 }, (_, k) => 20 + k));

  // A non-string far into the list fails as it does at its head; one read
  // after it never runs.
  const failing = (list) => { try { pkg.diff(list); } catch (e) { return { message: e.message, code: e.code }; } return null; };
  let after = 0;
  const late = [...filler, 7];
  Object.defineProperty(late, 21, { get() { after++; return 'x'; } });
  assert.deepEqual(failing(late), failing([7]));
  assert.notEqual(failing([7]), null);
  assert.equal(after, 0);
});
