'use strict';
// Many environments at once: workers that load the module, call everything
// and end, or are terminated in the middle of a long call; environments
// that end with instances alive release them.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { once } = require('node:events');
const { Worker } = require('node:worker_threads');

const { Package } = require('../..');

const SCRIPT = path.join(__dirname, 'support', 'worker-calls.js');

function start(role, control, extra = {}) {
  const worker = new Worker(SCRIPT, { workerData: { role, control, ...extra } });
  const messages = [];
  const waiters = [];
  worker.on('message', (m) => {
    messages.push(m);
    waiters.splice(0).forEach((wake) => wake());
  });
  const errors = [];
  worker.on('error', (err) => errors.push(err));
  const exit = once(worker, 'exit').then(([code]) => code);
  const next = async () => {
    while (!messages.length) await new Promise((wake) => waiters.push(wake));
    return messages.shift();
  };
  return { worker, next, exit, errors };
}

const sleep = (ms) => new Promise((wake) => setTimeout(wake, ms));

test('8 workers call everything; some end on their own, some are terminated mid-call', async () => {
  const before = new Package(new Uint8Array(Buffer.from('{"name":"main"}')));
  const control = new SharedArrayBuffer(4);
  const roles = ['mixed', 'lookup', 'mixed', 'building', 'mixed', 'lookup', 'mixed', 'building'];
  const workers = roles.map((role) => ({ role, ...start(role, control) }));

  // Terminate the busy ones at staggered moments inside their long calls.
  const busy = workers.filter((w) => w.role !== 'mixed');
  await Promise.all(busy.map(async (w, i) => {
    assert.equal(await w.next(), 'busy');
    await sleep(5 + 15 * i);
    assert.equal(await w.worker.terminate(), 1);
  }));

  await sleep(100);
  Atomics.store(new Int32Array(control), 0, 1);
  for (const w of workers.filter((x) => x.role === 'mixed')) {
    const report = await w.next();
    assert.ok(report.rounds > 0, 'no round ran');
    assert.equal(report.ownClass, true, 'each environment has its own Package class');
  }
  const codes = await Promise.all(workers.map((w) => w.exit));
  assert.deepEqual(codes, roles.map((role) => (role === 'mixed' ? 0 : 1)));
  assert.deepEqual(workers.flatMap((w) => w.errors), []);

  // This environment's class and instances are untouched by theirs.
  assert.equal(before.name, 'main');
  assert.equal(new Package(new Uint8Array(Buffer.from('{"name":"after"}'))).name, 'after');
});

test('an environment that ends with instances alive releases their documents', async () => {
  const megabytes = 64;
  const rounds = 10;
  const rss = () => process.memoryUsage().rss;
  let baseline = 0;
  for (let round = 0; round < 2 + rounds; round++) {
    if (round === 2) baseline = rss(); // after two rounds of warm-up
    const w = start('holding', new SharedArrayBuffer(4), { megabytes });
    assert.equal(await w.next(), 'held');
    assert.equal(await w.worker.terminate(), 1);
  }
  // Kept, the measured rounds would hold 640 MB. Released, what remains is
  // what the allocator keeps of the finished threads' memory for reuse and
  // the buffers the module keeps for the next large documents: more than
  // one round's worth at times, never the rounds together.
  const growth = rss() - baseline;
  assert.ok(growth < 256 * 1024 * 1024, `RSS grew by ${(growth / 1048576).toFixed(1)} MiB over ${rounds} workers`);
});
