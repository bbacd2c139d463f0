'use strict';
// The script of the workers in workers.test.js. Each loads the module for
// its own environment and, by workerData.role:
// - mixed: calls every export and member in a loop until control[0] is set,
//   then reports what it saw of its own class and how many rounds it ran;
// - lookup: announces 'busy' and runs long getIn calls (a late key in a big
//   text) until terminated;
// - building: announces 'busy' and reads `versions` of a document with many
//   versions (many host calls per read) until terminated;
// - holding: makes instances holding workerData.megabytes in all, announces
//   'held' and waits to be terminated with them alive.
const { parentPort, workerData } = require('node:worker_threads');

const packspan = require('../../..');

const { Package } = packspan;
const { role, control } = workerData;
const flags = new Int32Array(control);

const bytes = (text) => new Uint8Array(Buffer.from(text));
const DOC = bytes('{"name":"w","readme":"r","versions":{"1.0.0":{"name":"w","dist":{"fileCount":1}}},' +
  '"dist-tags":{"latest":"1.0.0"},"time":{"1.0.0":"2020-01-01T00:00:00.000Z"},"maintainers":[{"name":"m"}]}');

function mixedRound() {
  packspan.getIn(DOC, ['versions', '1.0.0', 'dist']);
  packspan.hasIn(DOC, ['nope']);
  packspan.detectSetPropertyPosition(DOC, ['versions', '2.0.0']);
  packspan.detectDeletePropertyPosition(DOC, ['readme']);
  const pkg = new Package(DOC);
  for (const name of Object.getOwnPropertyNames(Package.prototype)) {
    if (name === 'constructor') continue;
    const d = Object.getOwnPropertyDescriptor(Package.prototype, name);
    if (d.get) d.get.call(pkg);
    else d.value.call(pkg, ['1.0.0']);
  }
  try {
    packspan.getIn(bytes('{"a":'), ['b']);
  } catch {
    // a reader error, as expected
  }
}

switch (role) {
  case 'mixed': {
    let rounds = 0;
    while (Atomics.load(flags, 0) === 0) {
      mixedRound();
      rounds++;
    }
    const pkg = new Package(DOC);
    parentPort.postMessage({
      rounds,
      ownClass: pkg.constructor === Package && Object.getPrototypeOf(pkg) === Package.prototype &&
        require('../../..').Package === Package,
    });
    break;
  }
  case 'lookup': {
    const big = new Uint8Array(Buffer.concat([Buffer.from('{"pad":"'), Buffer.alloc(64 << 20, 'x'), Buffer.from('","z":1}')]));
    parentPort.postMessage('busy');
    for (;;) packspan.getIn(big, ['z']);
  }
  case 'building': {
    const versions = Array.from({ length: 20000 }, (_, i) => `"${i}.0.0":{"name":"b","os":["linux"],"dist":{"shasum":"s"}}`);
    const pkg = new Package(bytes(`{"versions":{${versions.join(',')}}}`));
    parentPort.postMessage('busy');
    for (;;) pkg.versions; // eslint-disable-line no-unused-expressions
  }
  case 'holding': {
    const doc = bytes(JSON.stringify({ readme: 'h'.repeat(1 << 20) }));
    const kept = Array.from({ length: workerData.megabytes }, () => new Package(doc));
    parentPort.postMessage('held');
    // Short waits in a loop: Node.js 18 can miss a termination that comes
    // just before an unbounded Atomics.wait starts, and the worker then
    // never ends.
    while (Atomics.wait(flags, 0, 0, 50) === 'timed-out');
    parentPort.postMessage(kept.length);
    break;
  }
  default:
    throw new Error(`unknown role ${role}`);
}
