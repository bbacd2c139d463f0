'use strict';
// getMetaInfo() gives a version key the string it made for an equal `time`
// key. Whatever the two objects hold (keys equal only once decoded, in
// another order, repeated, missing on one side, named like Object.prototype
// members, not ASCII), `versionKeys` and `time` are what the document says.
const test = require('node:test');
const assert = require('node:assert/strict');

const { Package } = require('../..');

const info = (text) => new Package(Buffer.from(text)).getMetaInfo();

// `versions` and `time` as [key as written, value as written] pairs, in
// either order in the document; the expectation is built from the decoded
// pairs: versionKeys in order with repeats, time as JSON.parse builds it.
function documentOf(versions, time, timeFirst) {
  const object = (pairs) => `{${pairs.map(([k, v]) => `"${k}":${v}`).join(',')}}`;
  const members = [`"versions":${object(versions)}`, `"time":${object(time)}`];
  return `{"name":"p",${(timeFirst ? members.reverse() : members).join(',')}}`;
}

function expectedOf(versions, time) {
  const decode = (k) => JSON.parse(`"${k}"`);
  const entries = new Map();
  let unpublished = false;
  for (const [k, v] of time) {
    const key = decode(k);
    if (key === 'unpublished') unpublished = true;
    else if (v.startsWith('"')) entries.set(key, JSON.parse(v));
  }
  const out = { name: 'p' };
  if (entries.size) out.time = Object.fromEntries(entries);
  return { ...out, isUnpublished: unpublished, versionKeys: versions.map(([k]) => decode(k)) };
}

function expectSummary(versions, time) {
  for (const timeFirst of [false, true]) {
    const text = documentOf(versions, time, timeFirst);
    const got = info(text);
    const expected = expectedOf(versions, time);
    assert.deepStrictEqual(got, expected, text);
    if (expected.time) {
      assert.deepStrictEqual(Object.keys(got.time), Object.keys(expected.time), text);
      assert.equal(Object.getPrototypeOf(got.time), Object.prototype, text);
    }
  }
}

const v = (k) => [k, '{}'];
const t = (k, value = '"2020-01-01T00:00:00.000Z"') => [k, value];

test('version keys and time keys that match in part, by text after decoding', () => {
  const cases = [
    // equal only once decoded, on either side
    [[v('1.0.0'), v('2.0.0')], [t('created'), t('1.0.\\u0030', '"a"'), t('2.0.0', '"b"')]],
    [[v('1.0.\\u0030'), v('\\u0032.0.0')], [t('1.0.0'), t('2.0.0')]],
    // another order, repeats on both sides, keys on one side only
    [[v('1.0.0'), v('2.0.0'), v('1.0.0'), v('3.0.0')], [t('3.0.0', '"c"'), t('2.0.0'), t('1.0.0', '"x"'), t('1.0.0', '"y"'), t('9.9.9')]],
    // an `unpublished` member is no entry; a version of that name is still listed
    [[v('unpublished'), v('1.0.0')], [t('unpublished', '{"time":"x"}'), t('1.0.0', '5'), t('modified')]],
    // members that are not strings are no entry to reuse
    [[v('1.0.0'), v('2.0.0')], [t('1.0.0', 'null'), t('2.0.0', '"b"')]],
    // prototype-like names, non-ASCII and empty keys
    [[v('__proto__'), v('constructor'), v('1.0.0-\u00e9'), v('')], [t('__proto__', '"p"'), t('1.0.0-\\u00e9', '"e"'), t(''), t('constructor')]],
    [[v('1.0.0')], []],
    [[], [t('1.0.0')]],
  ];
  for (const [versions, time] of cases) expectSummary(versions, time);
});

test('thousands of versions, each with its time, some escaped, some shuffled, some missing', () => {
  const versions = [];
  const time = [t('created'), t('modified')];
  for (let i = 0; i < 3000; i++) {
    const key = `1.${i % 50}.${i}`;
    versions.push(v(i % 97 === 0 ? key.replace('.', '\\u002e') : key));
    if (i % 89 !== 0) time.push(t(i % 61 === 0 ? key.replace('1', '\\u0031') : key, `"${i}"`));
  }
  // A stretch published out of order, repeated versions and times.
  time.splice(500, 0, ...time.splice(1000, 40).reverse());
  versions.push(v('1.3.3'), v('1.0.0'));
  time.push(t('1.3.3', '"again"'));
  expectSummary(versions, time);
});
