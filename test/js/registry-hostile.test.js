'use strict';
// packspan/registry given input that fights back: arguments of the wrong
// kind, options whose getters rewrite the document, polluted prototypes,
// member names such as __proto__, and bytes that another thread rewrites
// during the call.
const test = require('node:test');
const assert = require('node:assert/strict');

const npmPick = require('npm-pick-manifest');

const { Package } = require('../..');
const { pickManifest, readManifest } = require('../../registry');
const { pollutedDifferences, rewritten } = require('./support/hostile');

const text = (value) => Buffer.from(JSON.stringify(value));
const m = (version, more) => ({ name: 'p', version, ...more });

// The document most calls below read: a fast path (latest), a ranked one
// (1.x: 1.2.0 deprecated, 1.1.0 out of engines for Node.js 16), avoided,
// staged and restricted versions, times, and each form of bin.
const DOC = {
  name: 'p',
  'dist-tags': { latest: '2.0.0', beta: '3.0.0-beta.1' },
  versions: {
    '1.0.0': m('1.0.0', { bin: ['./a.js', 'lib/b.js'] }),
    '1.1.0': m('1.1.0', { bin: 'cli.js', engines: { node: '>=18' } }),
    '1.2.0': m('1.2.0', { deprecated: 'use 2', bin: { '../up': './x\\y.js' } }),
    '2.0.0': m('2.0.0', { dependencies: { a: '^1' } }),
    '3.0.0-beta.1': m('3.0.0-beta.1'),
  },
  stagedVersions: { versions: { '2.1.0': m('2.1.0') } },
  policyRestrictions: { message: 'no', versions: { '1.0.0': m('1.0.0') } },
  time: { '1.0.0': '2020-01-01T00:00:00.000Z', '1.1.0': '2021-01-01T00:00:00.000Z', '2.0.0': '2022-01-01T00:00:00.000Z' },
};
const BUF = text(DOC);

// Calls whose answers cover each way a choice is made and each error.
const CALLS = {
  latest: () => pickManifest(BUF),
  tag: () => pickManifest(BUF, 'beta'),
  ranked: () => pickManifest(BUF, '^1', { nodeVersion: '16.0.0' }),
  'ranked, npmVersion': () => pickManifest(BUF, '<2', { nodeVersion: null, npmVersion: '9.0.0' }),
  before: () => pickManifest(BUF, undefined, { before: '2021-06-01' }),
  avoid: () => pickManifest(BUF, '1.1.0', { avoid: '1.1.0' }),
  avoidStrict: () => pickManifest(BUF, '1.1.0', { avoid: '1.1.0', avoidStrict: true }),
  staged: () => pickManifest(BUF, '^2.1', { includeStaged: true }),
  E403: () => pickManifest(BUF, '1.0.0'),
  ETARGET: () => pickManifest(BUF, '^9'),
  'before all dates': () => pickManifest(BUF, undefined, { before: '2000-01-01' }), // undated versions are before
  ENOVERSIONS: () => pickManifest(Buffer.from('{"name":"p","versions":{}}')),
  'ETARGET of avoidStrict': () => pickManifest(BUF, '^1', { avoid: '*', avoidStrict: true }),
  readManifest: () => readManifest(BUF, '1.2.0'),
};

function outcome(call) {
  try {
    return { value: call() };
  } catch (err) {
    return { error: { class: err.constructor.name, own: Object.fromEntries(Object.getOwnPropertyNames(err).filter((k) => k !== 'stack').map((k) => [k, err[k]])) } };
  }
}

test('arguments of the wrong kind throw before the document is read, and no input is changed', () => {
  const packageError = (arg) => outcome(() => new Package(arg)).error;
  const argError = (message) => ({ class: 'TypeError', own: { message, code: 'ERR_INVALID_ARG_TYPE' } });
  const notJson = Buffer.from('{"name": "p",');
  const cases = [
    // The JSON's kind is checked first, as new Package checks it; then
    // wanted and options; only then the text.
    [() => pickManifest('{}'), packageError('{}')],
    [() => pickManifest(new Uint16Array(4), 1), packageError(new Uint16Array(4))],
    [() => pickManifest(undefined), packageError(undefined)],
    [() => readManifest(new ArrayBuffer(2), '1.0.0'), packageError(new ArrayBuffer(2))],
    [() => pickManifest(notJson, 1), argError('pickManifest: wanted must be a string, got a number')],
    [() => pickManifest(notJson, ['^1']), argError('pickManifest: wanted must be a string, got an array')],
    [() => pickManifest(notJson, '^1', 'latest'), argError('pickManifest: options must be an object, got a string')],
    [() => pickManifest(notJson, '^1', null), argError('pickManifest: options must be an object, got null')],
    [() => pickManifest(notJson, '^1', { defaultTag: 1 }), argError('pickManifest: options.defaultTag must be a string, got a number')],
    [() => pickManifest(notJson, '^1', { nodeVersion: 20 }), argError('pickManifest: options.nodeVersion must be a string or null, got a number')],
    [() => pickManifest(notJson, '^1', { npmVersion: {} }), argError('pickManifest: options.npmVersion must be a string or null, got a object')],
    [() => pickManifest(notJson, '^1', { avoid: ['1'] }), argError('pickManifest: options.avoid must be a string or null, got an array')],
    [() => pickManifest(notJson, '^1', { before: {} }),
      argError('pickManifest: options.before must be a date (a string, a number or a Date) or null, got a object')],
    [() => readManifest(notJson), argError('readManifest: version must be a string, got a undefined')],
    [() => pickManifest(notJson), packageError(notJson)],
    [() => readManifest(notJson, '1.0.0'), packageError(notJson)],
  ];
  const before = Buffer.from(BUF);
  for (const [call, expected] of cases) assert.deepEqual(outcome(call).error, expected);
  for (const call of Object.values(CALLS)) outcome(call);
  assert.deepEqual(BUF, before);
});

test("options are read once, the caller's own properties only, before the bytes", () => {
  const buf = Buffer.from(BUF);
  const other = text({ ...DOC, 'dist-tags': { ...DOC['dist-tags'], latest: '1.1.0' } });
  assert.equal(other.length, buf.length);
  let reads = 0;
  const options = {
    get nodeVersion() {
      reads += 1;
      other.copy(buf); // the document the call reads is the one written here
      return null;
    },
  };
  assert.equal(pickManifest(buf, undefined, options).version, '1.1.0');
  assert.equal(reads, 1);
  const thrown = new RangeError('from a getter');
  assert.throws(() => pickManifest(BUF, '^1', { get before() { throw thrown; } }), (err) => err === thrown);
  // Inherited options are not options: the inherited `before` would leave no version.
  assert.equal(pickManifest(BUF, undefined, Object.create({ before: '2000-01-01' })).version, '2.0.0');
});

// Setters and read-only properties of these names on Object.prototype:
// every name that the choice reads or writes, in the document, the options,
// a manifest, a bin or an error. Left out are the names of fields that
// semver and npm-package-arg assign on their own objects (`version`, `name`,
// `type`, `raw`, `loose`, `includePrerelease`, `major`, ...) and `code`,
// which Node.js's URL parser assigns: a setter of such a name misleads those
// libraries, in npm-pick-manifest as here. Values on Object.prototype, of
// any name, mislead neither.
const NAMES = ['bin', 'wanted', 'versions', 'distTags', 'defaultTag', 'before', 'avoid', 'avoidStrict', 'includeStaged',
  'nodeVersion', 'npmVersion', '_shouldAvoid', '_outsideDependencyRange', '_isSemVerMajor', 'deprecated', 'engines',
  'node', 'npm', 'latest', 'beta', 'time', 'dist-tags', 'stagedVersions', 'policyRestrictions', '1.0.0', '1.1.0',
  '2.0.0', '2.1.0', 'p', 'a.js', 'b.js', 'up', 'message', 'dependencies'];
const VALUES = {
  '3.0.0': m('3.0.0'), latest: '3.0.0', before: '2000-01-01', deprecated: 'x', engines: { node: '>=99' },
  bin: 'evil.js', avoid: '*', includeStaged: true, stagedVersions: { versions: { '9.0.0': m('9.0.0') } },
  nodeVersion: '0.0.1', _shouldAvoid: true, loose: false, includePrerelease: true, version: '9.9.9', name: 'x',
  type: 'git', raw: 'x', code: 'EX',
};

test('a polluted Object.prototype or Array.prototype changes no choice and no error', () => {
  const calls = Object.fromEntries(Object.entries(CALLS).map(([name, call]) => [name, () => outcome(call)]));
  const INDICES = ['0', '1', '2', '3'];
  const { expected, wrong } = pollutedDifferences(calls, {
    'setters on Object.prototype': [Object.prototype, NAMES, 'setter'],
    'read-only properties on Object.prototype': [Object.prototype, NAMES, 'read-only'],
    'values on Object.prototype': [Object.prototype, Object.keys(VALUES),
      (key) => ({ value: VALUES[key], writable: true, configurable: true })],
    'index setters on Array.prototype': [Array.prototype, INDICES, 'setter'],
    'read-only indices on Array.prototype': [Array.prototype, INDICES, 'read-only'],
  });
  assert.deepEqual(wrong, []);
  // What the calls give, so that the comparison above is of answers.
  const summary = Object.fromEntries([...expected].map(([k, o]) => [k, o.error ? o.error.own.code : o.value.version]));
  assert.deepEqual(summary, {
    latest: '2.0.0', tag: '3.0.0-beta.1', ranked: '1.2.0', 'ranked, npmVersion': '1.1.0', before: '1.1.0',
    avoid: '1.1.0', avoidStrict: '1.2.0', staged: '2.1.0', E403: 'E403', ETARGET: 'ETARGET',
    'before all dates': '1.2.0', ENOVERSIONS: 'ENOVERSIONS', 'ETARGET of avoidStrict': 'ETARGET', readManifest: '1.2.0',
  });
});

test('__proto__ and the names of what objects inherit are own members, as JSON.parse makes them', () => {
  const doc = '{"name":"p","dist-tags":{"__proto__":"1.0.0","latest":"1.0.0"},"versions":{' +
    '"1.0.0":{"name":"p","version":"1.0.0","__proto__":{"polluted":true},"constructor":1,"bin":{"__proto__":"x.js","y":"y.js"}},' +
    '"__proto__":{"name":"p","version":"0.0.1"}},"time":{"__proto__":"2030-01-01T00:00:00.000Z"}}';
  const buf = Buffer.from(doc);
  const parsed = () => JSON.parse(doc);
  for (const [wanted, options] of [[undefined], ['__proto__'], ['1.0.0'], ['^1', { before: '2020-01-01' }], ['^2']]) {
    assert.deepStrictEqual(outcome(() => pickManifest(buf, wanted, options)), outcome(() => npmPick(parsed(), wanted, options)),
      JSON.stringify([wanted, options]));
  }
  const picked = pickManifest(buf);
  assert.equal(Object.getPrototypeOf(picked), Object.prototype);
  assert.deepEqual(Object.keys(picked), ['name', 'version', '__proto__', 'constructor', 'bin']);
  assert.deepEqual(Object.getOwnPropertyDescriptor(picked, '__proto__').value, { polluted: true });
  assert.deepEqual(picked.bin, { y: 'y.js' }); // as npm's assignment drops it
  assert.equal({}.polluted, undefined);
  const proto = readManifest(buf, '__proto__');
  assert.deepEqual(proto, { name: 'p', version: '0.0.1' });
  assert.equal(Object.getPrototypeOf(proto), Object.prototype);
  assert.equal(readManifest(buf, 'constructor'), null);
  assert.equal(readManifest(buf, 'toString'), null);
  const err = outcome(() => pickManifest(buf, '^2')).error;
  assert.ok(Object.hasOwn(err.own.distTags, '__proto__') && Object.getPrototypeOf(err.own.distTags) === Object.prototype);
});

test('bytes that another thread rewrites during the call give one document\'s answer or its JSON error', async () => {
  // Two documents of one length that pick different manifests.
  const docs = ['1.1.0', '2.0.0'].map((latest) => JSON.stringify({ ...DOC, 'dist-tags': { latest } }));
  assert.equal(docs[0].length, docs[1].length);
  const answers = docs.map((d) => JSON.stringify(pickManifest(Buffer.from(d), undefined, { nodeVersion: null })));
  assert.notEqual(answers[0], answers[1]);
  const { shared, stop } = await rewritten(docs);
  try {
    // A number of calls, not a time: then on until both documents have been
    // read, which shows that the bytes changed between the calls, as they
    // may during one. However slow the machine, the rewriting goes on.
    const seen = new Set();
    let calls = 0;
    for (; calls < 200 || (seen.size < 2 && calls < 1e6); calls++) {
      let got;
      try {
        got = JSON.stringify(pickManifest(shared, undefined, { nodeVersion: null }));
      } catch (err) {
        // A copy taken mid-rewrite may be no JSON at all: refused as such.
        assert.equal(err.code, 'InvalidArg', err.message);
        continue;
      }
      assert.ok(answers.includes(got), got);
      seen.add(got);
    }
    assert.equal(seen.size, 2, `${calls} calls`);
  } finally {
    await stop();
  }
});
