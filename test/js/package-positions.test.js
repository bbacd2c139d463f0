'use strict';
// getInPosition, readmePosition and diff: spans within the stored document
// text, and the version lists.
const test = require('node:test');
const assert = require('node:assert/strict');
const { isDeepStrictEqual } = require('node:util');
const corpus = require('./support/corpus');

const { Package, getIn } = require('../..');

const bytes = (text) => new Uint8Array(Buffer.from(text));
const pkg = (text) => new Package(bytes(text));

// Compares the lists of a diff as sets, whatever their order.
function assertDiff(actual, added, removed) {
  assert.deepEqual(Object.keys(actual), ['addedVersions', 'removedVersions']);
  const byVersion = (a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0);
  assert.deepEqual([...actual.addedVersions].sort(byVersion), [...added].sort(byVersion));
  assert.deepEqual([...actual.removedVersions].sort(), [...removed].sort());
}

test('getInPosition: spans of values at paths, null for anything not there', () => {
  const doc = pkg('{"name":"a","versions":{"1.0.0":{"dist":{"tarball":"t"}}}}');
  const cases = [
    [['versions', '1.0.0', 'dist'], [40, 55]],
    [['versions', '1.0.0', 'dist', 'tarball'], [51, 54]],
    [['name'], [8, 11]],
    [['missing'], null],
    [['versions', '2.0.0'], null],
    // A key applied to a value that is not an object: null, where getIn throws.
    [['name', 'x'], null],
    [['versions', '1.0.0', 'dist', 'tarball', 'x'], null],
  ];
  for (const [keys, expected] of cases) assert.deepEqual(doc.getInPosition(keys), expected, keys.join('.'));
  for (const text of ['[1,2]', '"text"', '42', 'null', '{}']) assert.equal(pkg(text).getInPosition(['a']), null, text);
  // Decoded names, first of duplicates, the empty key, whitespace inside kept and around dropped.
  assert.deepEqual(pkg('{"\\u0061":1,"a":2}').getInPosition(['a']), [10, 11]);
  assert.deepEqual(pkg('{"":[ 1 ] ,"b":2}').getInPosition(['']), [4, 9]);
});

test('getInPosition: argument errors', () => {
  const doc = pkg('{"readme":"x"}');
  const cases = [
    [[], 'InvalidArg', 'paths should not be empty array'],
    ['readme', 'InvalidArg', 'Given napi value is not an array'],
    [undefined, 'InvalidArg', 'Given napi value is not an array'],
    [[1], 'StringExpected', /^Expected a string, got `number 1`/],
  ];
  for (const [arg, code, message] of cases) {
    assert.throws(() => doc.getInPosition(arg), (err) => err.code === code &&
      (typeof message === 'string' ? err.message === message : message.test(err.message)), String(arg));
  }
  assert.throws(() => doc.getInPosition(), { code: 'InvalidArg', message: 'Given napi value is not an array' });
});

test('readmePosition: the first top-level readme, of any kind', () => {
  const cases = [
    ['{"name":"x","readme":"text"}', [21, 27]],
    ['  {"name":"x","readme":"text"}\n', [21, 27]],
    ['{"readme":null}', [10, 14]],
    ['{"readme": {"a":[1]} , "x":1}', [11, 20]],
    ['{"readme":"first","readme":"second"}', [10, 17]],
    ['{"versions":{"1":{"readme":"deep"}}}', null],
    ['{"name":"x"}', null],
    ['["readme"]', null],
    ['"readme"', null],
  ];
  for (const [text, expected] of cases) assert.deepEqual(pkg(text).readmePosition, expected, text);
  const doc = pkg('{"name":"x","readme":"text"}');
  assert.deepEqual(doc.getInPosition(['readme']), doc.readmePosition);
  // Each call answers with a new array.
  const first = doc.readmePosition;
  first[0] = 99;
  assert.deepEqual(doc.readmePosition, [21, 27]);
  assert.notEqual(doc.getInPosition(['readme']), doc.getInPosition(['readme']));
});

test('diff: added versions with their spans, removed versions, duplicates collapsed', () => {
  assertDiff(pkg('{"versions":{"1.0.0":{}}}').diff([]), [['1.0.0', [21, 23]]], []);
  assertDiff(pkg(' \n {"versions":{"1.0.0":{}}}').diff([]), [['1.0.0', [21, 23]]], []);

  const text = '{"versions":{"1.0.0":{"a":1},"2.0.0":[],"1.0.0":{"b":22},"3.0.0":"x"}}';
  const doc = pkg(text);
  // The span of the last occurrence of a repeated key.
  assertDiff(doc.diff([]), [['1.0.0', [48, 56]], ['2.0.0', [37, 39]], ['3.0.0', [65, 68]]], []);
  assertDiff(doc.diff(['2.0.0', '9.9.9', '9.9.9', ' 3.0.0', '1.0.0']), [['3.0.0', [65, 68]]], ['9.9.9', ' 3.0.0']);
  assertDiff(doc.diff(['1.0.0', '2.0.0', '3.0.0']), [], []);
  // Case and surrounding spaces count.
  assertDiff(pkg('{"versions":{"1.0.0-Beta":1}}').diff(['1.0.0-beta']), [['1.0.0-Beta', [26, 27]]], ['1.0.0-beta']);
  // Keys are compared decoded.
  assertDiff(pkg('{"versions":{"1.0.\\u0030":1,"2":2}}').diff(['1.0.0']), [['2', [32, 33]]], []);
  assertDiff(pkg('{"versions":{"\\u00e9":1}}').diff([]), [['é', [22, 23]]], []);

  // No versions member: nothing, whatever was asked.
  assertDiff(pkg('{"name":"x"}').diff(['1.0.0']), [], []);
  assertDiff(pkg('[{"versions":{}}]').diff(['1.0.0']), [], []);
  // A versions member without keys: everything asked is removed, once.
  for (const versions of ['{}', '[]', '"1.0.0"', 'null', '7']) {
    assertDiff(pkg(`{"versions":${versions}}`).diff(['1.0.0', '2.0.0', '1.0.0']), [], ['1.0.0', '2.0.0']);
  }
  // Only the first top-level versions member counts.
  assertDiff(pkg('{"versions":{"1":1},"versions":{"2":2}}').diff([]), [['1', [17, 18]]], []);
});

test('diff: order is the document order of first occurrences, and argument order', () => {
  const keys = Array.from({ length: 200 }, (_, i) => `${(i * 7919) % 200}.0.0`);
  const doc = pkg(JSON.stringify({ versions: Object.fromEntries(keys.map((k) => [k, {}])) }));
  const known = ['x', ...keys.slice(0, 100).reverse(), 'b', 'a', 'x'];
  const { addedVersions, removedVersions } = doc.diff(known);
  assert.deepEqual(addedVersions.map(([v]) => v), keys.slice(100));
  assert.deepEqual(removedVersions, ['x', 'b', 'a']);
});

test('diff: strings of every length compare whole, multi-byte characters included', () => {
  // Around the lengths at which reading a string takes a second step.
  const keys = [];
  for (let n = 118; n <= 132; n++) keys.push('v'.repeat(n), `${'é'.repeat(n >> 1)}${n % 2 ? 'x' : ''}`, `${'😀'.repeat(n >> 2)}.${n}`);
  const doc = pkg(JSON.stringify({ versions: Object.fromEntries(keys.map((k) => [k, 1])) }));
  assertDiff(doc.diff(keys), [], []);
  // A longer string is not read short: none of these matches.
  const longer = keys.map((k) => `${k}z`);
  const { addedVersions, removedVersions } = doc.diff(longer);
  assert.deepEqual(addedVersions.map(([v]) => v), keys);
  assert.deepEqual(removedVersions, longer);
});

test('diff: argument errors and keys that name Object.prototype members', () => {
  const doc = pkg('{"versions":{"__proto__":{},"constructor":1,"toString":2}}');
  const { addedVersions } = doc.diff(['toString']);
  assert.deepEqual(addedVersions.map(([v]) => v).sort(), ['__proto__', 'constructor']);
  assert.equal(Object.getPrototypeOf(addedVersions[0]), Array.prototype);
  assert.throws(() => doc.diff(), { code: 'InvalidArg', message: 'Given napi value is not an array' });
  assert.throws(() => doc.diff('1.0.0'), { code: 'InvalidArg', message: 'Given napi value is not an array' });
  assert.throws(() => doc.diff(['1', 2]), { code: 'StringExpected' });
});

test('on every corpus document, each span parses to the value JSON.parse gives', { skip: corpus.skip }, () => {
  let checked = 0;
  for (const { label: file, read } of corpus.documents()) {
    const buf = read();
    const parsed = corpus.parsedOrRejected(buf, file, (bytes) => new Package(bytes));
    if (parsed === undefined) continue;
    const doc = new Package(buf);
    let lead = 0;
    while (' \t\n\r'.includes(String.fromCharCode(buf[lead]))) lead += 1;
    const text = buf.subarray(lead);
    const valueAt = ([start, end]) => JSON.parse(text.subarray(start, end).toString());
    const versions = parsed.versions ?? {};
    const { addedVersions, removedVersions } = doc.diff([]);
    assert.deepEqual(removedVersions, []);
    assert.deepEqual(addedVersions.map(([v]) => v).sort(), Object.keys(versions).sort(), file);
    // Each getInPosition walks from the start: in large documents a sample
    // of versions, spread over the whole list, keeps the test quick.
    const every = buf.length < 1 << 20 ? 1 : Math.ceil(addedVersions.length / 40);
    addedVersions.forEach(([version, span], i) => {
      assert.ok(isDeepStrictEqual(valueAt(span), versions[version]), `${file} ${version}`);
      if (i % every === 0 || i === addedVersions.length - 1) {
        assert.deepEqual(doc.getInPosition(['versions', version]), span, `${file} ${version}`);
      }
    });
    // The same walk as getIn over the caller's bytes, offsets shifted.
    const sample = addedVersions.filter((_, i) => i % every === 0).slice(0, 40).map(([v]) => v);
    for (const keys of [['name'], ['dist-tags', 'latest'], ['time', 'created'], ['readme'], ['nope'],
      ...sample.flatMap((v) => [['versions', v, 'dist'], ['versions', v, 'dist', 'tarball'], ['versions', v, 'nope']])]) {
      const span = getIn(buf, keys);
      assert.deepEqual(doc.getInPosition(keys), span && [span.start - lead, span.end - lead], `${file} ${keys}`);
    }
    const readme = doc.readmePosition;
    assert.equal(readme === null, !('readme' in parsed), file);
    if (readme) assert.equal(valueAt(readme), parsed.readme);
    const known = Object.keys(versions).slice(10);
    assert.equal(doc.diff([...known, 'not-a-version']).addedVersions.length, Math.min(10, Object.keys(versions).length));
    checked += 1;
  }
  assert.ok(checked > 0);
});
