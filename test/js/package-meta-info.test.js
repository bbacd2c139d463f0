'use strict';
// getMetaInfo() and isUnpublished: the strict one-pass summary against the
// lenient getters, keys from the document as own properties, and agreement
// with a model built on JSON.parse over the shared corpora.
const test = require('node:test');
const assert = require('node:assert/strict');
const corpus = require('./support/corpus');

const packspan = require('../..');

const { Package } = packspan;
const pkg = (text) => new Package(Buffer.from(text));
const RESULT_ORDER = ['name', 'description', 'readme', 'repository', 'maintainers', 'distTags', 'time',
  'isUnpublished', 'versionKeys'];
const none = { isUnpublished: false, versionKeys: [] };

// [document, expected result, or an Error whose message begins with the text]
function expectMetaInfo(cases) {
  for (const [text, expected] of cases) {
    if (expected instanceof Error) {
      assert.throws(() => pkg(text).getMetaInfo(), (err) => err.code === 'InvalidArg' &&
        err.message.startsWith(expected.message), text);
    } else {
      assert.deepStrictEqual(pkg(text).getMetaInfo(), expected, text);
    }
  }
}

test('getMetaInfo: the summary of an object document', () => {
  expectMetaInfo([
    ['{}', none],
    ['{"name":"a","versions":{"1.0.0":{},"2.0.0":5,"1.0.0":{}}}', { name: 'a', ...none, versionKeys: ['1.0.0', '2.0.0', '1.0.0'] }],
    ['{"name":null,"description":"line\\nbreak \\u00e9","readme":"# R"}', { description: 'line\nbreak \u00e9', readme: '# R', ...none }],
    ['{"repository":"user/repo"}', { repository: 'user/repo', ...none }],
    ['{"repository":{"type":"git","url":"r.git","directory":"a"}}', { repository: { type: 'git', url: 'r.git' }, ...none }],
    ['{"repository":["git","u"]}', { repository: { type: 'git', url: 'u' }, ...none }],
    ['{"repository":{}}', { repository: {}, ...none }],
    ['{"repository":null,"maintainers":null,"dist-tags":null}', none],
    ['{"maintainers":[{"name":"a","email":"ea"},["c",null,"uc"],{"url":null,"x":1}]}',
      { maintainers: [{ name: 'a', email: 'ea' }, { name: 'c', url: 'uc' }, {}], ...none }],
    ['{"dist-tags":{"latest":"1.0.0","beta":"2.0.0-beta","latest":"1.0.1"}}',
      { distTags: { latest: '1.0.1', beta: '2.0.0-beta' }, ...none }],
    ['{"time":{"created":"2020-01-01T00:00:00.000Z","modified":5}}', { time: { created: '2020-01-01T00:00:00.000Z' }, ...none }],
    ['{"time":{"modified":5}}', none],
    ['{"_id":"a","users":{"x":true},"versions":{"1.0.0":{"name":"a","dist":{"bad":[1,{"deep":null}]}}}}', { ...none, versionKeys: ['1.0.0'] }],
    ['[null,null,null,null,null,null,{"c":"t"},{"1.0.0":{}}]', { time: { c: 't' }, ...none, versionKeys: ['1.0.0'] }],
  ]);
});

test('getMetaInfo: a field of the wrong kind, a repeated field or another shape throws', () => {
  const fails = (message) => new Error(message);
  expectMetaInfo([
    ['{"name":42}', fails('invalid type: integer `42`, expected a string')],
    ['{"time":null}', fails('invalid type: null, expected a time object')],
    ['{"versions":null}', fails('invalid type: null, expected a map of version strings to objects')],
    ['{"versions":["1.0.0"]}', fails('invalid type: sequence, expected a map of version strings to objects')],
    ['{"time":{},"time":{}}', fails('duplicate field `time`')],
    ['{"name":null,"name":"a"}', fails('duplicate field `name`')],
    ['{"dist-tags":{"latest":"1.0.0","next":2}}', fails('invalid type: integer `2`, expected a string')],
    ['{"maintainers":[{"name":"a"},"b"]}', fails('invalid type: string "b", expected struct Human')],
    ['{"repository":5}', fails('data did not match any variant of untagged enum RepositoryRaw')],
    ['{"repository":["git"]}', fails('data did not match any variant of untagged enum RepositoryRaw')],
    ['{"repository":["git","u","x"]}', fails('data did not match any variant of untagged enum RepositoryRaw at line 1 column 15')],
    ['{"maintainers":[["a","b","c","d"]]}', fails("Expected this character to be either a ',' or a ']' while parsing")],
    [`[${Array(6).fill('null')},{},{},1]`, fails("Expected this character to be either a ',' or a ']' while parsing")],
    ['["a"]', fails('invalid length 1, expected struct MetaInfoRaw with 8 elements')],
    ['"text"', fails('invalid type: string "text", expected struct MetaInfoRaw')],
    ['null', fails('invalid type: null, expected struct MetaInfoRaw')],
  ]);
  // Missing time and versions are fine; null ones are not.
  assert.deepStrictEqual(pkg('{"name":"a"}').getMetaInfo(), { name: 'a', ...none });
});

test('getMetaInfo: properties in a fixed order, whatever the document order', () => {
  const doc = pkg('{"versions":{"2.0.0":{},"1.0.0":{}},"time":{"1.0.0":"t1","unpublished":{}},"dist-tags":{"latest":"2.0.0"},' +
    '"maintainers":[],"repository":"r","readme":"R","description":"D","name":"N"}');
  const info = doc.getMetaInfo();
  assert.deepStrictEqual(Object.keys(info), RESULT_ORDER);
  assert.deepStrictEqual(info.versionKeys, ['2.0.0', '1.0.0']);
  assert.equal(info.isUnpublished, true);
  // A new result every call.
  assert.notEqual(doc.getMetaInfo().versionKeys, info.versionKeys);
  assert.deepStrictEqual(doc.getMetaInfo(), info);
  // Arguments are ignored.
  assert.deepStrictEqual(doc.getMetaInfo('x', 5), info);
});

test('strict summary against the lenient getters', () => {
  // [document, getter, what the getter gives, what getMetaInfo gives (or the Error it throws)]
  const cases = [
    ['{"name":42}', 'name', null, new Error('invalid type: integer `42`')],
    ['{"time":null}', 'time', null, new Error('invalid type: null, expected a time object')],
    ['{"time":null}', 'isUnpublished', false, new Error('invalid type: null, expected a time object')],
    ['{"dist-tags":{"latest":"1.0.0","next":2}}', 'distTags', { latest: '1.0.0' }, new Error('invalid type: integer `2`')],
    ['{"maintainers":[{"name":"a"},"b"]}', 'maintainers', [{ name: 'a' }], new Error('invalid type: string "b"')],
    ['{"repository":5}', 'repository', null, new Error('data did not match any variant of untagged enum RepositoryRaw')],
    ['{"time":{"unpublished":null}}', 'isUnpublished', false, { isUnpublished: true, versionKeys: [] }],
    ['{"time":{"unpublished":true}}', 'isUnpublished', false, { isUnpublished: true, versionKeys: [] }],
    ['{"time":{"unpublished":"2021-01-01T00:00:00.000Z"}}', 'time', { unpublished: '2021-01-01T00:00:00.000Z' },
      { isUnpublished: true, versionKeys: [] }],
    ['{"time":{"created":"c","unpublished":{"time":"t","versions":["1.0.0"]}}}', 'time', { created: 'c' },
      { time: { created: 'c' }, isUnpublished: true, versionKeys: [] }],
  ];
  for (const [text, getter, lenient, strict] of cases) {
    const doc = pkg(text);
    assert.deepStrictEqual(doc[getter], lenient, `${getter} of ${text}`);
    if (strict instanceof Error) {
      assert.throws(() => doc.getMetaInfo(), (err) => err.code === 'InvalidArg' && err.message.startsWith(strict.message), text);
    } else {
      assert.deepStrictEqual(doc.getMetaInfo(), strict, text);
    }
  }
});

test('isUnpublished: the first unpublished member of time holding a string or an object', () => {
  const cases = [
    ['{}', false],
    ['{"time":null}', false],
    ['{"time":"x"}', false],
    ['{"time":[]}', false],
    ['{"time":{"created":"2020-01-01T00:00:00.000Z"}}', false],
    ['{"time":{"unpublished":{"time":"2021-01-01T00:00:00.000Z","versions":["1.0.0"]}}}', true],
    ['{"time":{"unpublished":"2021-01-01T00:00:00.000Z"}}', true],
    ['{"time":{"unpublished":null}}', false],
    ['{"time":{"unpublished":true}}', false],
    ['{"time":{"unpublished":null,"unpublished":{}}}', true],
    ['{"time":{"Unpublished":{}}}', false],
    ['{"time":{"unpubl\\u0069shed":{}}}', true],
    ['{"unpublished":{}}', false],
    ['[{"time":{"unpublished":{}}}]', false],
  ];
  for (const [text, expected] of cases) assert.equal(pkg(text).isUnpublished, expected, text);
  // A document that getMetaInfo() rejects still answers.
  assert.equal(pkg('{"name":42,"time":{"unpublished":{}}}').isUnpublished, true);
});

test('keys named like Object.prototype members are own properties of distTags and time', () => {
  const info = pkg('{"dist-tags":{"__proto__":"1.0.0","constructor":"2"},"time":{"__proto__":"t","hasOwnProperty":"h"}}').getMetaInfo();
  for (const [map, keys] of [[info.distTags, ['__proto__', 'constructor']], [info.time, ['__proto__', 'hasOwnProperty']]]) {
    assert.equal(Object.getPrototypeOf(map), Object.prototype);
    assert.deepStrictEqual(Object.keys(map).sort(), keys.sort());
    for (const key of keys) assert.equal(typeof Object.getOwnPropertyDescriptor(map, key).value, 'string', key);
  }
});

test('failures are positioned in the document text, not in the caller\'s input', () => {
  const doc = pkg('\n\n   {"name":42}');
  assert.throws(() => doc.getMetaInfo(), {
    code: 'InvalidArg',
    message: 'invalid type: integer `42`, expected a string at line 1 column 9\n\n\t{"name":42}\n\t........^..\n',
  });
});

test('the module has all seven exports and the class all fourteen members', () => {
  assert.deepStrictEqual(Object.keys(packspan), ['getIn', 'hasIn', 'SetPropertyKind', 'DeletePropertyKind',
    'detectSetPropertyPosition', 'detectDeletePropertyPosition', 'Package']);
  assert.deepStrictEqual(Object.getOwnPropertyNames(Package.prototype).filter((n) => n !== 'constructor'), [
    'description', 'diff', 'distTags', 'getInPosition', 'getLatestVersion', 'getMetaInfo', 'isUnpublished',
    'maintainers', 'name', 'readme', 'readmePosition', 'repository', 'time', 'versions']);
  assert.equal(typeof Object.getOwnPropertyDescriptor(Package.prototype, 'getMetaInfo').value, 'function');
  const unpublished = Object.getOwnPropertyDescriptor(Package.prototype, 'isUnpublished');
  assert.equal(typeof unpublished.get, 'function');
  assert.equal(unpublished.set, undefined);
});

// A model of the rules on top of JSON.parse, for the corpus check. Repeated
// keys matter (a repeated field fails, repeated versions are listed), and
// JSON.parse merges them, so objects are walked member by member here and
// only the member values are parsed.
const FAILS = Symbol('throws');

// The members of the object at text[at] in document order, as [key, raw
// value]. The text is well-formed (the constructor accepted it).
function members(text, at) {
  const out = [];
  let i = at + 1;
  const space = () => {
    while (text[i] === ' ' || text[i] === '\t' || text[i] === '\n' || text[i] === '\r') i++;
  };
  // From an opening quote to just past its closing quote.
  const skipString = () => {
    for (let end = text.indexOf('"', i + 1); ; end = text.indexOf('"', end + 1)) {
      let backslashes = 0;
      while (text.charCodeAt(end - 1 - backslashes) === 0x5c) backslashes++;
      if (backslashes % 2 === 0) {
        i = end + 1;
        return;
      }
    }
  };
  space();
  if (text[i] === '}') return out;
  for (;;) {
    space();
    const keyAt = i;
    skipString();
    const key = JSON.parse(text.slice(keyAt, i));
    space();
    i++; // the colon
    space();
    const valueAt = i;
    for (let depth = 0; ; i++) {
      const c = text.charCodeAt(i);
      if (c === 0x22) {
        skipString();
        i--;
      } else if (c === 0x7b || c === 0x5b) {
        depth++;
      } else if (c === 0x7d || c === 0x5d || c === 0x2c) {
        if (depth === 0) break;
        if (c !== 0x2c) depth--;
      }
    }
    out.push([key, text.slice(valueAt, i).trimEnd()]);
    if (text[i] === '}') return out;
    i++; // the comma
  }
}

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
// Human and Repository: strings or nulls by key, or an array of exactly as
// many elements.
const person = (fields) => (v) => {
  const values = Array.isArray(v) ? (v.length === fields.length ? v : null)
    : isObject(v) ? fields.map((f) => (Object.hasOwn(v, f) ? v[f] : null)) : null;
  if (!values || values.some((x) => x !== null && typeof x !== 'string')) return FAILS;
  return Object.fromEntries(fields.map((f, i) => [f, values[i]]).filter(([, x]) => x !== null));
};
const human = person(['name', 'email', 'url']);
const repository = person(['type', 'url']);

const FIELD_READERS = {
  name: (v) => (typeof v === 'string' ? v : FAILS),
  description: (v) => (typeof v === 'string' ? v : FAILS),
  readme: (v) => (typeof v === 'string' ? v : FAILS),
  repository: (v) => (typeof v === 'string' ? v : repository(v)),
  maintainers: (v) => (Array.isArray(v) && !v.map(human).includes(FAILS) ? v.map(human) : FAILS),
  distTags: (v, raw) => {
    if (!isObject(v)) return FAILS;
    const entries = members(raw, 0).map(([k, r]) => [k, JSON.parse(r)]);
    return entries.every(([, s]) => typeof s === 'string') ? Object.fromEntries(entries) : FAILS;
  },
};
const KEYS = { name: 'name', description: 'description', readme: 'readme', repository: 'repository',
  maintainers: 'maintainers', 'dist-tags': 'distTags', time: 'time', versions: 'versionKeys' };

// The summary of an object document, or FAILS.
function metaInfoModel(text, at) {
  const fields = {};
  let unpublished = false;
  let versionKeys = [];
  const seen = new Set();
  for (const [key, raw] of members(text, at)) {
    if (!Object.hasOwn(KEYS, key)) continue;
    if (seen.has(key)) return FAILS;
    seen.add(key);
    const property = KEYS[key];
    if (property === 'time') {
      if (raw[0] !== '{') return FAILS;
      const entries = [];
      for (const [k, r] of members(raw, 0)) {
        if (k === 'unpublished') unpublished = true;
        else if (r[0] === '"') entries.push([k, JSON.parse(r)]);
      }
      if (entries.length) fields.time = Object.fromEntries(entries);
    } else if (property === 'versionKeys') {
      if (raw[0] !== '{') return FAILS;
      versionKeys = members(raw, 0).map(([k]) => k);
    } else {
      const value = JSON.parse(raw);
      if (value === null) continue;
      const read = FIELD_READERS[property](value, raw);
      if (read === FAILS) return FAILS;
      fields[property] = read;
    }
  }
  const out = {};
  for (const p of RESULT_ORDER.slice(0, 7)) if (Object.hasOwn(fields, p)) out[p] = fields[p];
  return { ...out, isUnpublished: unpublished, versionKeys };
}

function isUnpublishedModel(text, at) {
  const time = members(text, at).find(([key]) => key === 'time');
  if (!time || time[1][0] !== '{') return false;
  return members(time[1], 0).some(([k, r]) => k === 'unpublished' && (r[0] === '"' || r[0] === '{'));
}

test('on every corpus document getMetaInfo and isUnpublished agree with the model', { skip: corpus.skip }, (t) => {
  const tally = { documents: 0, summaries: 0, threw: 0, rejected: 0, repeatedVersionKeys: 0 };
  for (const { label: file, read } of corpus.documents()) {
    const buf = read();
    const text = buf.toString();
    if (corpus.parsedOrRejected(buf, file, (bytes) => new Package(bytes)) === undefined) {
      tally.rejected += 1;
      continue;
    }
    const doc = new Package(buf);
    const at = text.search(/[^ \t\n\r]/);
    tally.documents += 1;
    assert.equal(text[at], '{', `${file}: the model reads object documents only`);
    const expected = metaInfoModel(text, at);
    if (expected === FAILS) {
      assert.throws(() => doc.getMetaInfo(), { code: 'InvalidArg' }, file);
      tally.threw += 1;
    } else {
      const info = doc.getMetaInfo();
      assert.deepStrictEqual(info, expected, file);
      assert.deepStrictEqual(Object.keys(info), Object.keys(expected), file);
      if (new Set(info.versionKeys).size < info.versionKeys.length) tally.repeatedVersionKeys += 1;
      tally.summaries += 1;
    }
    assert.equal(doc.isUnpublished, isUnpublishedModel(text, at), file);
  }
  t.diagnostic(JSON.stringify(tally));
  assert.ok(tally.summaries > 0, JSON.stringify(tally));
});
