'use strict';
// Runs a task (see tasks.js) over many files, several at a time: on the
// main thread and on a pool of worker threads, and hands the results over
// in the order of the files, each as soon as it and all before it are done.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { runTask } = require('./tasks');

const WORKER = path.join(__dirname, 'worker.js');
// Files sent ahead to a worker, so that it has the next one at hand while
// the main thread, busy with a file of its own, has not yet read its answer.
const AHEAD = 2;

function defaultJobs() {
  return typeof os.availableParallelism === 'function' ? os.availableParallelism() : os.cpus().length || 1;
}

const turn = () => new Promise(setImmediate);

// inputs: [{ file, bytes?, error? }] (bytes for standard input, read
// beforehand; error for what failed before the run, see tasks.js).
// `jobs` files are worked on at a time, at most as many as the processors
// can run at once (more threads only share them, each with its own heap)
// and as there are files: one on this thread, the others on worker
// threads; with mainThread false, all on workers.
// onResult(index, result) is called in input order; onDone(count) after
// each file, in the order they finish.
async function runPool(task, inputs, { jobs = defaultJobs(), mainThread = true, onResult = () => {}, onDone = () => {} } = {}) {
  const results = new Array(inputs.length);
  let next = 0; // next result to hand over
  let finished = 0;
  const settle = (index, result) => {
    results[index] = result;
    onDone(++finished);
    while (next < inputs.length && results[next] !== undefined) {
      onResult(next, results[next]);
      results[next++] = null; // handed over; its memory can go
    }
  };

  // Largest files first for the workers, smallest first for this thread:
  // a large file taken last would keep one thread busy while the others
  // sit idle, and the small ones keep this thread free to answer the
  // workers. A worker takes time to start (tens of milliseconds), and this
  // thread works meanwhile, so a short run is little slower than with one
  // job.
  const sizeOf = ({ file, bytes, error }) => {
    if (bytes !== undefined) return bytes.length;
    if (error !== undefined) return 0;
    try {
      return fs.statSync(file).size;
    } catch {
      return 0; // the task reports the failure
    }
  };
  const sizes = inputs.map(sizeOf);
  const order = inputs.map((_, i) => i).sort((a, b) => sizes[b] - sizes[a] || a - b);
  let head = 0;
  let tail = order.length;
  const retry = []; // files a worker had been sent but did not start on
  const takeLarge = () => (retry.length ? retry.pop() : head < tail ? order[head++] : -1);
  const takeSmall = () => (retry.length ? retry.pop() : head < tail ? order[--tail] : -1);

  const workers = new Set();
  let allDone;
  const done = new Promise((resolve) => {
    allDone = resolve;
  });
  const checkDone = () => {
    if (finished === inputs.length) allDone();
  };

  const start = () => {
    const worker = new Worker(WORKER);
    const sent = []; // in the order the worker works on them
    workers.add(worker);
    const feed = () => {
      while (sent.length < AHEAD) {
        const index = takeLarge();
        if (index < 0) break;
        sent.push(index);
        const { file, bytes, error } = inputs[index];
        worker.postMessage({ index, task, file, bytes, error });
      }
      if (sent.length === 0) worker.terminate();
    };
    worker.on('message', (m) => {
      if (m.ready) {
        feed();
        grow();
        return;
      }
      sent.splice(sent.indexOf(m.index), 1);
      settle(m.index, m.result);
      feed();
      checkDone();
    });
    // A worker that dies (out of memory, say) fails the file it was on;
    // the files sent after it go back to the others.
    worker.on('error', (err) => {
      if (sent.length) settle(sent.shift(), { error: { message: `worker failed: ${err.message}` } });
      retry.push(...sent.splice(0).reverse());
      checkDone();
    });
    worker.on('exit', () => {
      workers.delete(worker);
      if (sent.length) settle(sent.shift(), { error: { message: 'worker stopped' } });
      retry.push(...sent.splice(0).reverse());
      if (retry.length) start(); // in the place of the one that died
      checkDone();
    });
  };

  // Workers start a few at a time: two, then two more as each one is
  // ready, while files are left for them. Starting many at once makes each
  // start slower, and a short run is over before they would be of use.
  const wanted = Math.min(jobs, defaultJobs(), inputs.length) - (mainThread ? 1 : 0);
  let started = 0;
  const grow = () => {
    for (let i = 0; i < 2 && started < wanted && (tail - head > AHEAD || (!mainThread && started === 0)); i++) {
      started++;
      start();
    }
  };
  grow();
  for (let index = mainThread ? takeSmall() : -1; index >= 0; index = takeSmall()) {
    settle(index, runTask(task, inputs[index]));
    // The event loop turns: answers of the workers are read, a progress
    // bar draws, and finalizers of the documents run.
    await turn();
  }
  checkDone();
  await done;
  // Workers still starting when the files ran out are not waited for.
  await Promise.all([...workers].map((w) => w.terminate()));
}

module.exports = { runPool, defaultJobs };
