'use strict';
// What the module puts on its exports object, and in what order.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Worker } = require('node:worker_threads');
const path = require('node:path');

const packspan = require('../..');

// In registration order; exports added later are appended here.
const EXPORTS = [
  'getIn', 'hasIn', 'SetPropertyKind', 'DeletePropertyKind', 'detectSetPropertyPosition', 'detectDeletePropertyPosition',
  'Package',
];
const FUNCTIONS = ['getIn', 'hasIn', 'detectSetPropertyPosition', 'detectDeletePropertyPosition'];

test('exports are defined in order as ordinary data properties', () => {
  assert.deepEqual(Object.keys(packspan), EXPORTS);
  for (const name of EXPORTS) {
    const d = Object.getOwnPropertyDescriptor(packspan, name);
    assert.equal(d.writable && d.enumerable && d.configurable, true, name);
  }
});

test('function exports carry their export names', () => {
  for (const name of FUNCTIONS) {
    assert.equal(typeof packspan[name], 'function');
    assert.equal(packspan[name].name, name);
  }
});

test('enumerations are plain objects whose members hold their own names', () => {
  const expected = {
    SetPropertyKind: ['Add', 'Update', 'ParentNotFound', 'ParentNotObject'],
    DeletePropertyKind: ['FoundAndOnlyOne', 'FoundAtStart', 'FoundAtMiddle', 'NotFound'],
  };
  for (const [name, members] of Object.entries(expected)) {
    const e = packspan[name];
    assert.equal(Object.getPrototypeOf(e), Object.prototype);
    assert.deepEqual(Object.entries(e), members.map((m) => [m, m]));
    assert.equal(Object.isFrozen(e), false);
  }
});

test('a worker thread gets its own working exports', async () => {
  const addon = require.resolve('../..');
  const code = `
    const { parentPort } = require('node:worker_threads');
    const m = require(${JSON.stringify(addon)});
    parentPort.postMessage({ keys: Object.keys(m), span: m.getIn(Buffer.from('{"a":[1]}'), ['a']) });`;
  const worker = new Worker(code, { eval: true, cwd: path.resolve(__dirname, '../..') });
  const [message] = await Promise.all([
    new Promise((resolve, reject) => worker.once('message', resolve).once('error', reject)),
    new Promise((resolve) => worker.once('exit', resolve)),
  ]);
  assert.deepEqual(message, { keys: EXPORTS, span: { start: 5, end: 8 } });
  // The main thread's exports outlive the worker's environment.
  assert.deepEqual(packspan.getIn(Buffer.from('{"a":[1]}'), ['a']), { start: 5, end: 8 });
});
