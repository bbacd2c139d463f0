'use strict';
// Instances dropped in a loop that never yields give their documents back
// as the collector takes them, not only once the event loop turns and their
// finalizers run. Each case runs in a child process of its own, whose peak
// resident size is its own; the test asserts on what the child reports.
const path = require('node:path');

const MiB = 1 << 20;
const SIZE = 4 * MiB;
const ROUNDS = 500;

// A document of SIZE bytes: a long readme, as large package documents have.
function document() {
  const head = '{"name":"big","readme":"';
  const tail = '"}';
  return Buffer.from(head + 'r'.repeat(SIZE - head.length - tail.length) + tail);
}

const turn = () => new Promise(setImmediate);

// The peak resident size of this process's own memory (VmHWM). What
// getrusage gives survives exec: it would start at the resident size of
// the process that started this one.
function peakResident() {
  const status = require('node:fs').readFileSync('/proc/self/status', 'utf8').match(/^VmHWM:\s+(\d+) kB/m);
  return status ? Number(status[1]) * 1024 : process.resourceUsage().maxRSS * 1024;
}

// Every document is one of these: the same bytes again, as in a benchmark,
// a fresh copy, as in a loop that reads one file after another, or bytes
// that are rejected once they have been copied and checked whole (a byte
// after the value).
const loops = {
  same: (Package, doc) => {
    for (let i = 0; i < ROUNDS; i++) new Package(doc); // eslint-disable-line no-new
  },
  fresh: (Package, doc) => {
    for (let i = 0; i < ROUNDS; i++) new Package(Buffer.from(doc)); // eslint-disable-line no-new
  },
  rejected: (Package, doc) => {
    const bad = Buffer.concat([doc, Buffer.from('x')]);
    for (let i = 0; i < ROUNDS; i++) {
      try {
        new Package(bad); // eslint-disable-line no-new
        throw new Error('accepted');
      } catch (err) {
        if (!/trailing characters/.test(err.message)) throw err;
      }
    }
  },
};

// Peak resident growth over the loop; the collector's own count of the
// memory reported to it is read from its trace (on stdout) once every
// instance is finalized.
async function run(kind) {
  const { Package } = require(path.resolve(__dirname, '../..'));
  const doc = document();
  new Package(doc); // eslint-disable-line no-new
  global.gc();
  await turn();
  const rss = process.memoryUsage().rss;
  loops[kind](Package, doc);
  const peak = peakResident();
  for (let i = 0; i < 5; i++) {
    global.gc();
    await turn();
  }
  return { growth: peak - rss };
}

// With HELD documents alive, each of AFTER_COLLECTION constructions is
// followed by a full collection (and no turn of the event loop): the
// construction after it should take the copy the collection gave back, not
// fresh memory. Gives the peak resident growth over those constructions,
// and over as many collections alone: under a sanitizer, whose allocator
// keeps freed memory aside for a while, the collections themselves grow
// the resident size by some megabytes.
const HELD = 32;
const AFTER_COLLECTION = 12;
function afterCollections() {
  const { Package } = require(path.resolve(__dirname, '../..'));
  const doc = document();
  const held = Array.from({ length: HELD }, () => new Package(doc));
  for (let i = 0; i < 2; i++) {
    new Package(doc); // eslint-disable-line no-new
    global.gc();
  }
  const growth = (step) => {
    const rss = process.memoryUsage().rss;
    let peak = rss;
    for (let i = 0; i < AFTER_COLLECTION; i++) {
      step();
      global.gc();
      peak = Math.max(peak, process.memoryUsage().rss);
    }
    return peak - rss;
  };
  const collections = growth(() => {});
  return { growth: growth(() => new Package(doc)), collections, held: held.length };
}

// A package document of about `size` bytes: versions, and a readme that
// makes up the rest.
function packageDocument(size) {
  const versions = {};
  const text = () => JSON.stringify({ name: 'p', versions, readme: '' });
  for (let i = 0; text().length < size / 2; i++) {
    versions[`1.0.${i}`] = { name: 'p', version: `1.0.${i}`, dist: { shasum: 'ab'.repeat(20) } };
  }
  return Buffer.from(JSON.stringify({ name: 'p', versions, readme: 'r'.repeat(Math.max(0, size - text().length)) }));
}

// COUNT documents of SIZE bytes, each made and dropped at once, by new
// Package or by JSON.parse; gives the growth of the peak resident size.
function smallLoop(route, size, count) {
  const { Package } = require(path.resolve(__dirname, '../..'));
  const doc = packageDocument(size);
  const rss = process.memoryUsage().rss;
  let last;
  if (route === 'package') {
    for (let i = 0; i < count; i++) last = new Package(doc);
    if (!(last instanceof Package)) throw new Error('no instance');
  } else {
    for (let i = 0; i < count; i++) last = JSON.parse(doc.toString());
  }
  return { growth: peakResident() - rss, size: doc.length };
}

if (process.argv[2] === 'small') {
  process.stderr.write(`${JSON.stringify(smallLoop(process.argv[3], Number(process.argv[4]), Number(process.argv[5])))}\n`);
} else if (process.argv[2] === 'run') {
  run(process.argv[3]).then((r) => process.stderr.write(`${JSON.stringify(r)}\n`));
} else if (process.argv[2] === 'after-collections') {
  process.stderr.write(`${JSON.stringify(afterCollections())}\n`);
} else {
  const test = require('node:test');
  const assert = require('node:assert/strict');
  const { spawnSync } = require('node:child_process');

  for (const kind of Object.keys(loops)) {
    test(`${ROUNDS} documents of 4 MiB made in a plain loop (${kind} bytes) never hold a quarter of them`, () => {
      const child = spawnSync(process.execPath, ['--expose-gc', '--trace-gc-verbose', __filename, 'run', kind],
        { encoding: 'utf8', maxBuffer: 64 << 20 });
      assert.equal(child.status, 0, child.stderr);
      const r = JSON.parse(child.stderr.trim().split('\n').pop());
      // Kept until the loop ends, they would take 2000 MiB; given back as
      // they are collected, about 100 (the host collects after each 64 MB
      // or so of reported memory, and the buffer pool keeps up to 128 MiB).
      const kept = ROUNDS * SIZE;
      assert.ok(r.growth < kept / 4, `peak RSS grew by ${(r.growth / MiB).toFixed(0)} MiB`);
      // Each report taken back once: never, and the collector would still
      // count 2000 MiB at the end; twice, and its count goes astray as well
      // (seen as 32 to 104 MiB).
      const reports = [...child.stdout.matchAll(/External memory reported:\s*(\d+) KB/g)];
      assert.ok(reports.length > 0, 'no collector trace');
      const reported = Number(reports[reports.length - 1][1]) * 1024;
      assert.ok(reported < 32 * MiB, `the collector counts ${(reported / MiB).toFixed(0)} MiB reported at the end`);
    });
  }

  // Kept until the loop ends, these would take 300 MB or more; the bar is
  // the JSON.parse loop's own growth and 64 MB beside it. A sanitizer keeps
  // freed memory aside for a while (256 MB by default): a little here.
  const asan = process.env.ASAN_OPTIONS;
  const env = asan ? { ...process.env, ASAN_OPTIONS: `${asan}:quarantine_size_mb=8` } : process.env;
  for (const [size, count] of [[1000, 300000], [8000, 40000], [64000, 5000], [400000, 800]]) {
    test(`${count} documents of ${size} bytes made in a plain loop grow memory at most 64 MB more than JSON.parse`, () => {
      const growth = (route) => {
        const child = spawnSync(process.execPath, [__filename, 'small', route, String(size), String(count)],
          { encoding: 'utf8', env });
        assert.equal(child.status, 0, child.stderr);
        return JSON.parse(child.stderr.trim().split('\n').pop()).growth;
      };
      const ours = growth('package');
      const parse = growth('parse');
      assert.ok(ours <= parse + 64 * MiB,
        `new Package grew by ${(ours / MiB).toFixed(0)} MiB, JSON.parse by ${(parse / MiB).toFixed(0)} MiB`);
    });
  }

  test(`with ${HELD} large documents alive, the construction after a collection reuses the copy it gave back`, () => {
    const child = spawnSync(process.execPath, ['--expose-gc', __filename, 'after-collections'], { encoding: 'utf8' });
    assert.equal(child.status, 0, child.stderr);
    const r = JSON.parse(child.stderr.trim().split('\n').pop());
    assert.equal(r.held, HELD);
    // Reused, the copies add next to nothing (measured under 1 MiB). Were
    // the watched instances looked at only once enough had been added since
    // the last look, here once every nine constructions, the eight between
    // would take fresh memory, which the pool then keeps (32 MiB).
    const added = r.growth - r.collections;
    assert.ok(added < 2 * SIZE, `peak RSS grew by ${(added / MiB).toFixed(1)} MiB more than by collections alone`);
  });
}
