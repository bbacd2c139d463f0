'use strict';
// Runs a task (see tasks.js) over many files on a pool of worker threads,
// one file at a time per worker, and hands the results over in the order
// of the files, each as soon as it and all before it are done.

const os = require('node:os');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { runTask } = require('./tasks');

const WORKER = path.join(__dirname, 'worker.js');

function defaultJobs() {
  return typeof os.availableParallelism === 'function' ? os.availableParallelism() : os.cpus().length || 1;
}

// inputs: [{ file, bytes? }] (bytes for standard input, read beforehand).
// onResult(index, result) is called in input order; onDone(count) after
// each file, in the order they finish. With one job, or one file, the work
// stays on this thread: a worker would only add its start-up.
async function runPool(task, inputs, { jobs = defaultJobs(), onResult = () => {}, onDone = () => {} } = {}) {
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

  const workers = Math.min(jobs, inputs.length);
  if (workers <= 1) {
    for (let i = 0; i < inputs.length; i++) {
      settle(i, runTask(task, inputs[i].file, inputs[i].bytes));
      // Let the event loop turn so that a progress bar can draw and
      // finalizers of the documents can run.
      await new Promise(setImmediate);
    }
    return;
  }

  let taken = 0;
  await new Promise((resolve) => {
    let running = 0;
    const start = () => {
      const worker = new Worker(WORKER);
      let current = -1;
      running++;
      const feed = () => {
        if (taken >= inputs.length) {
          current = -1;
          worker.terminate();
          return;
        }
        current = taken++;
        const { file, bytes } = inputs[current];
        worker.postMessage({ index: current, task, file, bytes });
      };
      worker.on('message', ({ index, result }) => {
        settle(index, result);
        feed();
      });
      // A worker that dies (out of memory, say) fails its file; the rest of
      // the files go on, on a new worker.
      worker.on('error', (err) => {
        if (current >= 0) settle(current, { error: { message: `worker failed: ${err.message}` } });
        current = -1;
      });
      worker.on('exit', () => {
        if (current >= 0) settle(current, { error: { message: 'worker stopped' } });
        running--;
        if (taken < inputs.length) start();
        else if (running === 0) resolve();
      });
      feed();
    };
    for (let i = 0; i < workers; i++) start();
  });
}

module.exports = { runPool, defaultJobs };
