'use strict';
// A worker that ends while a call runs its JavaScript (a getter on an
// argument, a toJSON reached while a bad argument is described): the call
// returns to the host, which is tearing the environment down, and the
// process lives on. Each case runs in a child process of its own, so that a
// process abort shows as that child's failure, not the runner's.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { execFile } = require('node:child_process');

const ADDON = path.resolve(__dirname, '../..');

// What the worker runs: `m` is the module, `end()` ends the worker from
// inside the call (process.exit(3), or a message after which the parent
// terminates it while the call spins).
const CALLS = {
  'getIn, a path element getter': `m.getIn(DOC, Object.defineProperty([], 0, { get: end }))`,
  'hasIn, a path element getter': `m.hasIn(DOC, Object.defineProperty(['a', 'b'], 1, { get: end }))`,
  'detectSetPropertyPosition, a path element getter':
    `m.detectSetPropertyPosition(DOC, Object.defineProperty([], 0, { get: end }))`,
  'detectDeletePropertyPosition, a path element getter':
    `m.detectDeletePropertyPosition(DOC, Object.defineProperty([], 0, { get: end }))`,
  'getInPosition, a path element getter': `new m.Package(DOC).getInPosition(Object.defineProperty([], 0, { get: end }))`,
  'diff, a known version getter': `new m.Package(DOC).diff(Object.defineProperty(['1.0.0'], 1, { get: end }))`,
  'a path element described with its toJSON': `m.getIn(DOC, [{ toJSON: end }])`,
  'a path element described with its name': `m.getIn(DOC, [Object.defineProperty(() => 0, 'name', { get: end })])`,
  'an index getter on Array.prototype (a hole)': `
    Object.defineProperty(Array.prototype, 0, { get: end, configurable: true });
    m.getIn(DOC, new Array(1))`,
};

// Run in a child: starts the worker, ends it as `how` says, prints its exit
// code as JSON and exits 0.
const CHILD = `
  const { Worker } = require('node:worker_threads');
  const [addon, how, call] = process.argv.slice(1);
  const source = \`
    const { parentPort } = require('node:worker_threads');
    const m = require(\${JSON.stringify(addon)});
    const DOC = Buffer.from('{"a":{"b":1},"versions":{"1.0.0":{}}}');
    const end = \${how === 'exit'
      ? '() => process.exit(3)'
      : '() => { parentPort.postMessage("in"); for (;;); }'};
    \${call};\`;
  const worker = new Worker(source, { eval: true });
  worker.on('message', () => worker.terminate());
  worker.on('error', (e) => { console.log(JSON.stringify({ error: String(e) })); });
  worker.on('exit', (code) => {
    // The environment that loaded the module here is untouched.
    const span = require(addon).getIn(Buffer.from('{"x":[1]}'), ['x']);
    console.log(JSON.stringify({ code, span }));
  });`;

function runChild(how, call) {
  return new Promise((resolve) => {
    execFile(process.execPath, ['-e', CHILD, ADDON, how, call], { timeout: 60_000 }, (error, stdout, stderr) => {
      resolve({ status: error ? (error.code ?? error.signal) : 0, stdout, stderr });
    });
  });
}

test('a worker ended mid-call (process.exit, terminate) ends with its code; the process lives on', async () => {
  const cases = [];
  for (const [name, call] of Object.entries(CALLS)) {
    cases.push({ name: `${name}, process.exit(3)`, how: 'exit', call, code: 3 });
    cases.push({ name: `${name}, terminated`, how: 'terminate', call, code: 1 });
  }
  const outcomes = await Promise.all(cases.map((c) => runChild(c.how, c.call)));
  // Every case's outcome against what it should be, reported together.
  const wrong = [];
  cases.forEach((c, i) => {
    const { status, stdout, stderr } = outcomes[i];
    let reported = null;
    try {
      reported = JSON.parse(stdout);
    } catch {
      // no report: the child died first
    }
    const expected = { code: c.code, span: { start: 5, end: 8 } };
    if (status !== 0 || /FATAL|Abort/.test(stderr) || JSON.stringify(reported) !== JSON.stringify(expected)) {
      wrong.push(`${c.name}: child ${status}, ${stdout.trim() || stderr.split('\n')[0]}`);
    }
  });
  assert.deepEqual(wrong, []);
});
