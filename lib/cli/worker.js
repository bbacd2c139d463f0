'use strict';
// A worker thread of the pool: says it is ready once the module is
// loaded, then runs one task per message and answers with its result.

const { parentPort } = require('node:worker_threads');
const { runTask } = require('./tasks');

parentPort.on('message', ({ index, task, file, bytes, error }) => {
  let result;
  try {
    const buf = bytes === undefined ? undefined : Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    // A Buffer path arrives as a Uint8Array, which the fs functions take too.
    result = runTask(task, { file, bytes: buf, error });
  } catch (err) {
    result = { error: { message: String(err?.message ?? err) } };
  }
  parentPort.postMessage({ index, result });
});
parentPort.postMessage({ ready: true });
