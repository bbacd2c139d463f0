'use strict';
// Results are built by the JSON.parse that the environment had when the
// module loaded: a script that replaces JSON.parse, JSON, Object, Array or
// Object.defineProperty afterwards changes no result, in this environment
// or in a Worker, which keeps its own.
const test = require('node:test');
const assert = require('node:assert/strict');
const { isDeepStrictEqual } = require('node:util');
const { Worker } = require('node:worker_threads');

const { Package } = require('../..');

// Keys that name prototypes, fields out of declaration order, the array
// form of a record, an unpaired surrogate escape.
const DOC = Buffer.from(`{"name":"p","description":"d","readme":"r\u00e9","repository":{"type":"git","url":"u"},
  "maintainers":[{"name":"a","email":"e"},["b",null,"u"]],
  "dist-tags":{"latest":"2.0.0","next":"3.0.0-rc","__proto__":"x"},
  "time":{"created":"c","1.0.0":"t1","unpublished":{"versions":[]}},
  "versions":{
    "1.0.0":{"version":"1.0.0","name":"p","__proto__":{"polluted":true},"constructor":1,
      "scripts":{"test":"t","__proto__":"x"},
      "dist":{"unpackedSize":4294967295,"fileCount":0,"signatures":[{"keyid":"k","sig":"s"}]}},
    "__proto__":{"name":"q"},
    "2.0.0":["p","2.0.0",null,null,["f"],null,{"name":"n"},"x\\ud800y",false,[],null,["glibc"]]}}`);

// Every member that builds an object or an array.
const CALLS = {
  versions: (pkg) => pkg.versions,
  getLatestVersion: (pkg) => pkg.getLatestVersion(),
  getMetaInfo: (pkg) => pkg.getMetaInfo(),
  diff: (pkg) => pkg.diff(['1.0.0', '0.1.0']),
  distTags: (pkg) => pkg.distTags,
  time: (pkg) => pkg.time,
  maintainers: (pkg) => pkg.maintainers,
  repository: (pkg) => pkg.repository,
};

const fake = () => ({ faked: true });
// Each replacement: its label, and the change it makes, which returns its undoing.
const REPLACEMENTS = [
  ['JSON.parse', () => {
    const parse = JSON.parse;
    JSON.parse = fake;
    return () => { JSON.parse = parse; };
  }],
  ['JSON', () => {
    const json = globalThis.JSON;
    globalThis.JSON = { parse: fake, stringify: () => '"faked"' };
    return () => { globalThis.JSON = json; };
  }],
  ['Object', () => {
    const object = globalThis.Object;
    globalThis.Object = function Faked() { return fake(); };
    return () => { globalThis.Object = object; };
  }],
  ['Array', () => {
    const array = globalThis.Array;
    globalThis.Array = function Faked() { return [0]; };
    return () => { globalThis.Array = array; };
  }],
  ['Object.defineProperty', () => {
    const define = Object.defineProperty;
    Object.defineProperty = () => { throw new Error('faked'); };
    return () => { Object.defineProperty = define; };
  }],
];

// The originals, for the checks made while the globals are replaced.
const { getPrototypeOf } = Object;
const { isArray } = Array;
const OBJECT_PROTOTYPE = Object.prototype;
const ARRAY_PROTOTYPE = Array.prototype;
const CALL_ENTRIES = Object.entries(CALLS);

// What each call gives, and whether every object and array in it has the
// realm's own prototype.
function snapshot(pkg) {
  const out = {};
  for (const [name, call] of CALL_ENTRIES) {
    const value = call(pkg);
    const protos = [];
    const walk = (v) => {
      if (v === null || typeof v !== 'object') return;
      protos.push(getPrototypeOf(v) === (isArray(v) ? ARRAY_PROTOTYPE : OBJECT_PROTOTYPE));
      for (const key of Reflect.ownKeys(v)) walk(v[key]);
    };
    walk(value);
    out[name] = { value, protos };
  }
  return out;
}

test('the results are those of the JSON.parse the module loaded with', () => {
  const pkg = new Package(DOC);
  const expected = snapshot(pkg);
  // The document's keys stay own data properties, `__proto__` among them.
  const first = expected.versions.value['1.0.0'];
  assert.deepEqual(Reflect.ownKeys(first), ['name', 'version', 'dist', 'scripts']);
  assert.equal(Object.getPrototypeOf(first), Object.prototype);
  assert.ok(Object.hasOwn(first.scripts, '__proto__') && Object.hasOwn(expected.versions.value, '__proto__'));
  assert.equal(expected.distTags.value.__proto__, 'x');
  assert.deepEqual(expected.versions.value['2.0.0'], {
    name: 'p', version: '2.0.0', funding: ['f'], npmUser: { name: 'n' }, description: 'x\ufffdy',
    hasShrinkwrap: false, os: [], libc: ['glibc'],
  });
  assert.deepEqual(expected.maintainers.value, [{ name: 'a', email: 'e' }, { name: 'b', url: 'u' }]);
  assert.ok(Object.values(expected).every((s) => s.protos.every(Boolean)));

  const wrong = [];
  for (const [label, replace] of REPLACEMENTS) {
    const undo = replace();
    let got;
    try {
      got = snapshot(pkg);
    } finally {
      undo();
    }
    for (const [name] of CALL_ENTRIES) {
      if (!isDeepStrictEqual(got[name], expected[name])) wrong.push(`${label} replaced: ${name} changed`);
    }
  }
  assert.deepEqual(wrong, []);
});

test('a Worker builds its results with its own JSON.parse, whatever it replaces later', async () => {
  const script = `
    const { parentPort, workerData } = require('node:worker_threads');
    const { Package } = require(workerData.addon);
    const pkg = new Package(Buffer.from(workerData.doc));
    const before = JSON.stringify([pkg.versions, pkg.getMetaInfo(), pkg.distTags]);
    JSON.parse = () => ({ faked: true });
    globalThis.Object = function Faked() {};
    parentPort.postMessage({ before, after: JSON.stringify([pkg.versions, pkg.getMetaInfo(), pkg.distTags]) });`;
  const worker = new Worker(script, { eval: true, workerData: { addon: require.resolve('../..'), doc: DOC.toString() } });
  const [message] = await require('node:events').once(worker, 'message');
  await worker.terminate();
  const pkg = new Package(DOC);
  assert.equal(message.before, JSON.stringify([pkg.versions, pkg.getMetaInfo(), pkg.distTags]));
  assert.equal(message.after, message.before);
});

test('Workers that start and end in turn keep their own JSON.parse, or none, and leave the others theirs', async () => {
  // `before` takes JSON.parse away before the module loads, so the Worker
  // keeps none and builds through Node-API; all replace it after.
  const script = `
    const { parentPort, workerData } = require('node:worker_threads');
    if (workerData.before) delete JSON.parse;
    const { Package } = require(workerData.addon);
    const pkg = new Package(Buffer.from(workerData.doc));
    const first = JSON.stringify([pkg.versions, pkg.getMetaInfo(), pkg.diff([]), pkg.time]);
    JSON.parse = () => ({ faked: true });
    const again = JSON.stringify([pkg.versions, pkg.getMetaInfo(), pkg.diff([]), pkg.time]);
    parentPort.postMessage(first === again ? first : 'changed');`;
  const pkg = new Package(DOC);
  const expected = JSON.stringify([pkg.versions, pkg.getMetaInfo(), pkg.diff([]), pkg.time]);
  const got = [];
  for (let round = 0; round < 3; round++) {
    const workers = Array.from({ length: 6 }, (_, i) => new Worker(script, {
      eval: true,
      workerData: { addon: require.resolve('../..'), doc: DOC.toString(), before: i % 3 === 0 },
    }));
    got.push(...await Promise.all(workers.map((w) => new Promise((resolve) => {
      let message = 'no message';
      w.on('message', (m) => { message = m; });
      w.on('error', (e) => { message = `error: ${e.stack}`; });
      w.on('exit', (code) => resolve(code === 0 ? message : `exit ${code}: ${message}`));
    }))));
  }
  assert.deepEqual(got, Array(18).fill(expected));
  // This environment's own, after every Worker's has gone.
  const parse = JSON.parse;
  JSON.parse = fake;
  try {
    assert.equal(JSON.stringify([pkg.versions, pkg.getMetaInfo(), pkg.diff([]), pkg.time]), expected);
  } finally {
    JSON.parse = parse;
  }
});
