'use strict';
// Deep and large inputs through every export and member: nesting of 10^5
// and 10^6 levels on the main thread and in a worker with a 0.5 MB stack,
// a 100 MB document holding a 50 MB string, a document of 10^6 versions.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { once } = require('node:events');
const { Worker } = require('node:worker_threads');

const packspan = require('../..');
const registry = require('../../registry');
const { run, texts } = require('./support/deep-battery');

const { Package } = packspan;

const EOF = { error: { code: 'InvalidArg', message: 'EOF while parsing' } };
const invalidType = (found, expected) => ({
  error: { code: 'InvalidArg', message: `invalid type: ${found}, expected ${expected}` },
});

// What the battery's calls give at `depth`, offsets worked out from the
// texts' shapes.
function expected(depth) {
  const t = texts(depth);
  const doc = t.document.length;
  const objects = t.objects.length;
  const inner = 5 * depth; // the 1 at the bottom of `objects`
  const manifest = t.document.indexOf('{"x":');
  const timeValue = t.document.indexOf('"t":') + 4;
  return {
    'getIn arrays [a]': invalidType('sequence', 'a JSON object'),
    'getIn objects a x depth': { value: { start: inner, end: inner + 1 } },
    'getIn objects [a]': { value: { start: 5, end: objects - 1 } },
    'getIn opened [a]': EOF,
    'getIn openedMixed [a]': EOF,
    'getIn document [b]': { value: { start: doc - 2, end: doc - 1 } },
    'hasIn document [c]': { value: false },
    'hasIn objects a x depth': { value: true },
    'set document [c]': { value: { kind: 'Add', previous: 'b', start: doc - 1, end: doc - 1 } },
    'set objects a x depth': { value: { kind: 'Update', start: inner, end: inner + 1 } },
    'set objects [a, b]': { value: { kind: 'Add', previous: 'a', start: objects - 2, end: objects - 2 } },
    'delete document [x]': { value: { kind: 'FoundAtMiddle', start: 27, end: 32 + 2 * depth } },
    'delete document [b]': { value: { kind: 'FoundAtMiddle', start: doc - 7, end: doc - 1 } },
    'delete objects a x depth': { value: { kind: 'FoundAndOnlyOne', start: inner - 4, end: inner + 1 } },
    'new Package arrays': { value: true },
    'new Package opened': EOF,
    'new Package openedMixed': EOF,
    name: { value: 'deep' },
    readme: { value: 'r' },
    readmePosition: { value: [24, 27] },
    distTags: { value: { latest: '1.0.0' } },
    time: { value: {} },
    maintainers: { value: null },
    repository: { value: null },
    description: { value: null },
    isUnpublished: { value: false },
    versions: invalidType('sequence', 'a string'),
    getLatestVersion: { value: {} },
    getMetaInfo: {
      value: { name: 'deep', readme: 'r', distTags: { latest: '1.0.0' }, isUnpublished: false, versionKeys: ['1.0.0', '2.0.0'] },
    },
    diff: { value: { addedVersions: [['1.0.0', [manifest, manifest + 5 + 2 * depth + 1]]], removedVersions: ['3.0.0'] } },
    'getInPosition [b]': { value: [doc - 2, doc - 1] },
    'getInPosition time t a x depth': { value: [timeValue + inner, timeValue + inner + 1] },
    'getInPosition objects a x depth': { value: [inner, inner + 1] },
    'getMetaInfo arrays': invalidType('sequence', 'a string'),
    'versions objects': { value: {} },
    'pickManifest document': { value: ['x'] },
    'pickManifest document ^2': { value: ['funding'] },
    'readManifest document 2.0.0': { value: ['funding'] },
    'pickManifest objects': { error: { code: 'ENOVERSIONS', message: 'No versions available for undefined' } },
    'pickManifest opened': EOF,
  };
}

function inWorker(depth) {
  const worker = new Worker(path.join(__dirname, 'support', 'deep-battery.js'), {
    workerData: { deepBattery: true, depth },
    resourceLimits: { stackSizeMb: 0.5 },
  });
  return new Promise((resolve, reject) => {
    let results;
    worker.on('message', (m) => { results = m; });
    worker.on('error', reject);
    worker.on('exit', (code) => (code === 0 && results ? resolve(results) : reject(new Error(`worker exited with ${code}`))));
  });
}

for (const depth of [1e5, 1e6]) {
  test(`nesting ${depth} deep: every export and member, on the main thread`, () => {
    assert.deepStrictEqual(Object.fromEntries(run(depth)), expected(depth));
  });

  test(`nesting ${depth} deep: the same in a worker with a 0.5 MB stack`, async () => {
    assert.deepStrictEqual(Object.fromEntries(await inWorker(depth)), expected(depth));
  });
}

const MB = 1 << 20;

test('a 100 MB document with a 50 MB string', () => {
  // The readme is 50 MB of text with an escape every 9 bytes; versions
  // fill the rest; the last member stands after both.
  const head = Buffer.from('{"name":"big","readme":"');
  const readme = Buffer.alloc(50 * MB, 'abcdefg\\n');
  const manifests = [];
  let size = 0;
  for (let i = 0; size < 50 * MB; i++) {
    const m = `${i ? ',' : ''}"${i}.0.0":{"name":"big","description":"${'d'.repeat(400)}"}`;
    manifests.push(m);
    size += m.length;
  }
  const bytes = new Uint8Array(Buffer.concat([head, readme, Buffer.from('","versions":{'),
    Buffer.from(manifests.join('')), Buffer.from('},"z":1}')]));
  assert.ok(bytes.length > 100 * MB);
  const last = { start: bytes.length - 2, end: bytes.length - 1 };

  const pkg = new Package(bytes);
  const text = pkg.readme;
  // 9-byte units, each decoding to 8 characters, then the first 2 of one.
  assert.equal(readme.length % 9, 2);
  assert.equal(text.length, Math.floor(readme.length / 9) * 8 + 2);
  assert.ok(text.startsWith('abcdefg\nabcdefg\na') && text.endsWith('abcdefg\nab'));
  assert.deepEqual(pkg.readmePosition, [head.length - 1, head.length + readme.length + 1]);
  assert.deepEqual(pkg.getInPosition(['z']), [last.start, last.end]);
  assert.deepEqual(packspan.getIn(bytes, ['z']), last);
  assert.equal(packspan.hasIn(bytes, ['y']), false);
  assert.deepEqual(packspan.detectSetPropertyPosition(bytes, ['y']),
    { kind: 'Add', previous: 'z', start: bytes.length - 1, end: bytes.length - 1 });
  assert.deepEqual(packspan.detectDeletePropertyPosition(bytes, ['z']),
    { kind: 'FoundAtMiddle', start: bytes.length - 7, end: last.end });
  const meta = pkg.getMetaInfo();
  assert.equal(meta.readme, text);
  assert.equal(meta.versionKeys.length, manifests.length);
  assert.equal(pkg.diff([]).addedVersions.length, manifests.length);
  const manifest = { name: 'big', description: 'd'.repeat(400) };
  assert.deepEqual(registry.pickManifest(bytes, '<1'), manifest);
  assert.deepEqual(registry.readManifest(bytes, `${manifests.length - 1}.0.0`), manifest);
});

test('a document of 10^6 versions', () => {
  const count = 1e6;
  const keys = Array.from({ length: count }, (_, i) => `v${i}`);
  const bytes = new Uint8Array(Buffer.from(
    `{"dist-tags":{"latest":"v${count - 1}"},"versions":{${keys.map((k) => `"${k}":{}`).join(',')}}}`));
  const pkg = new Package(bytes);
  const versions = pkg.versions;
  assert.equal(Object.keys(versions).length, count);
  assert.deepStrictEqual(versions[`v${count - 1}`], {});
  assert.deepStrictEqual(pkg.getLatestVersion(), {});
  const versionKeys = pkg.getMetaInfo().versionKeys;
  assert.ok(Array.isArray(versionKeys) && versionKeys.length === count && versionKeys.join() === keys.join());
  const added = pkg.diff(['v0', 'gone']);
  assert.equal(added.addedVersions.length, count - 1);
  assert.deepStrictEqual(added.removedVersions, ['gone']);
  assert.deepStrictEqual(pkg.diff(keys), { addedVersions: [], removedVersions: [] });
  const lastSpan = { start: bytes.length - 4, end: bytes.length - 2 };
  assert.deepEqual(packspan.getIn(bytes, ['versions', `v${count - 1}`]), lastSpan);
  assert.deepEqual(pkg.getInPosition(['versions', `v${count - 1}`]), [lastSpan.start, lastSpan.end]);
  assert.deepEqual(packspan.detectSetPropertyPosition(bytes, ['versions', 'new']),
    { kind: 'Add', previous: `v${count - 1}`, start: bytes.length - 2, end: bytes.length - 2 });
  assert.equal(packspan.detectDeletePropertyPosition(bytes, ['versions', 'v0']).kind, 'FoundAtStart');
  assert.deepStrictEqual(registry.pickManifest(bytes), {});
  assert.deepStrictEqual(registry.readManifest(bytes, 'v0'), {});
  assert.throws(() => registry.pickManifest(bytes, '^1'), (err) => err.code === 'ETARGET' && err.versions.length === count);
});
