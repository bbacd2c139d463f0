'use strict';
// Instances are collected and their documents freed. The measurements need
// global.gc, so they run in a child process started with --expose-gc; the
// test asserts on what the child reports.
const path = require('node:path');
const { PerformanceObserver } = require('node:perf_hooks');

// A document of about 100 KB.
function document() {
  const versions = {};
  for (let i = 0; i < 250; i++) versions[`1.0.${i}`] = { version: `1.0.${i}`, description: 'x'.repeat(360) };
  return Buffer.from(JSON.stringify({ name: 'big', versions }));
}

// The host runs finalizers and FinalizationRegistry callbacks once the
// event loop turns.
const turn = () => new Promise(setImmediate);

async function collect(done) {
  for (let round = 0; round < 50 && !done(); round++) {
    global.gc();
    await turn();
  }
}

// Counts of finalized instances: of the first thousand, and of the long
// run. At module level: a registry that is itself collected runs no more
// callbacks.
let finalized = 0;
const counted = new FinalizationRegistry(() => { finalized += 1; });
let collected = 0;
const registry = new FinalizationRegistry(() => { collected += 1; });

async function measure() {
  const { Package } = require(path.resolve(__dirname, '../..'));
  const doc = document();

  // Collection, seen by a FinalizationRegistry.
  for (let i = 0; i < 1000; i++) registry.register(new Package(doc), i);
  await collect(() => collected === 1000);

  // Constructions alone, with nothing else allocated on the JavaScript heap,
  // make the collector run: each instance is a small object, but the
  // documents' memory is reported to it, and a loop that makes many is paced.
  const big = Buffer.from(JSON.stringify({ readme: 'x'.repeat(1 << 20) }));
  await collect(() => false);
  const kinds = [];
  const observer = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) kinds.push(entry.detail.kind);
  });
  observer.observe({ entryTypes: ['gc'] });
  for (let i = 0; i < 300; i++) new Package(big); // eslint-disable-line no-new
  await turn();
  await turn();
  observer.disconnect();
  const collections = kinds.length;

  // Resident memory over many constructions.
  const rss = () => process.memoryUsage().rss;
  for (let i = 0; i < 10000; i++) {
    new Package(doc); // eslint-disable-line no-new
    if (i % 1000 === 999) await turn();
  }
  await collect(() => false);
  const before = rss();
  for (let i = 0; i < 100000; i++) {
    counted.register(new Package(doc), i);
    if (i % 1000 === 999) await turn();
  }
  await collect(() => false);
  const after = rss();
  await collect(() => finalized === 100000);
  return { size: doc.length, collected, collections, before, after, finalized };
}

if (process.argv[2] === 'measure') {
  measure().then((r) => process.stdout.write(JSON.stringify(r)));
} else {
  const test = require('node:test');
  const assert = require('node:assert/strict');
  const { spawnSync } = require('node:child_process');

  test('instances are collected, their memory reported and released', () => {
    // glibc raises its mmap threshold each time it frees a mapped block, so
    // after the 1 MiB documents the 100 KB copies come from the heap, whose
    // top is given back only when it is free: resident memory would then
    // keep up to some tens of MiB that are free, not leaked. A fixed
    // threshold keeps those copies mapped and returned when freed.
    const env = { ...process.env, MALLOC_MMAP_THRESHOLD_: '65536' };
    const child = spawnSync(process.execPath, ['--expose-gc', __filename, 'measure'], { encoding: 'utf8', env });
    assert.equal(child.status, 0, child.stderr);
    const r = JSON.parse(child.stdout);
    assert.ok(r.size > 95000 && r.size < 110000, `document of ${r.size} bytes`);
    assert.equal(r.collected, 1000);
    assert.ok(r.collections > 0, 'no collection while 300 MB of documents were made');
    assert.equal(r.finalized, 100000);
    // 100,000 documents of 100 KB are 10 GB: anything kept would show.
    // After the warm-up, resident memory grows by less than 64 MiB, 0.6% of
    // what was made; it may shrink, as the allocator gives pages back.
    // Under a sanitizer, its own allocator holds every chunk freed for reuse
    // by its size and gives none back, so resident memory there shows the
    // most ever alive at once, which depends on how fast the sanitized code
    // runs between collections; the counts above still hold.
    const growth = r.after - r.before;
    if (!process.env.ASAN_OPTIONS) assert.ok(growth < 64 * 1024 * 1024, `RSS went from ${r.before} to ${r.after} bytes`);
  });
}
