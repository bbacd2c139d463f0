'use strict';
// Harnesses for the tests of hostile conditions: calls made while a
// prototype is polluted, and bytes that another thread rewrites.
const { isDeepStrictEqual } = require('node:util');
const { Worker } = require('node:worker_threads');

// `calls` ({ name: () => result }) made under each pollution of
// `pollutions` ({ label: [prototype, keys, kind] }, kind 'setter' (a
// getter of 7 and a setter that counts its calls), 'read-only' (a value of
// 7) or key -> descriptor): { expected, wrong }, the results unpolluted by
// name and a line for each result that differs and each pollution whose
// setters were called.
function pollutedDifferences(calls, pollutions) {
  let sets = 0;
  const setter = { set() { sets++; }, get() { return 7; }, configurable: true };
  const readOnly = { value: 7, writable: false, configurable: true };
  const descriptorOf = (kind, key) => (kind === 'setter' ? setter : kind === 'read-only' ? readOnly : kind(key));
  const expected = new Map(Object.entries(calls).map(([name, call]) => [name, call()]));
  const wrong = [];
  for (const [label, [proto, keys, kind]] of Object.entries(pollutions)) {
    // Nothing but the calls runs while the prototype is polluted: results
    // go to a Map, which no index or name on a prototype reaches.
    const got = new Map();
    sets = 0;
    for (const key of keys) Object.defineProperty(proto, key, descriptorOf(kind, key));
    try {
      for (const name of Object.keys(calls)) got.set(name, calls[name]());
    } finally {
      for (const key of keys) delete proto[key];
    }
    if (sets !== 0) wrong.push(`${label}: ${sets} setter calls`);
    for (const [name, result] of got) {
      if (!isDeepStrictEqual(result, expected.get(name))) wrong.push(`${label}: ${name} gave ${JSON.stringify(result)}`);
    }
  }
  return { expected, wrong };
}

// A Uint8Array over shared memory that a worker rewrites with each of
// `docs` (texts of one length) in turn, as fast as it can, from the moment
// the promise resolves until stop().
async function rewritten(docs) {
  const shared = new Uint8Array(new SharedArrayBuffer(Buffer.byteLength(docs[0])));
  shared.set(Buffer.from(docs[0]));
  const flag = new Int32Array(new SharedArrayBuffer(4));
  const worker = new Worker(`
    const { workerData: { shared, flag, docs } } = require('node:worker_threads');
    const texts = docs.map((d) => Buffer.from(d));
    Atomics.store(flag, 0, 1);
    for (let i = 0; Atomics.load(flag, 0) === 1; i++) shared.set(texts[i % texts.length]);`,
  { eval: true, workerData: { shared, flag, docs } });
  while (Atomics.load(flag, 0) === 0) await new Promise((resolve) => setTimeout(resolve, 1));
  const stop = async () => {
    Atomics.store(flag, 0, 2);
    await worker.terminate();
  };
  return { shared, stop };
}

module.exports = { pollutedDifferences, rewritten };
