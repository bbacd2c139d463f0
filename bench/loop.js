'use strict';
// node bench/loop.js KIND COUNT FILE: one loop over the document in
// FILE, in a process of its own so that its peak resident size is the
// loop's. Prints { peak, perDocumentMs } as JSON. KIND is
// - plain: COUNT times new Package(buf), one after the other;
// - yielding: the same, with a turn of the event loop after each;
// - parse: COUNT times JSON.parse(buf.toString()), one after the other.
const fs = require('node:fs');
const { performance } = require('node:perf_hooks');
const { Package } = require('..');

const [kind, count, file] = [process.argv[2], Number(process.argv[3]), process.argv[4]];
const buf = fs.readFileSync(file);

const loops = {
  plain: async () => {
    for (let i = 0; i < count; i++) new Package(buf); // eslint-disable-line no-new
  },
  yielding: async () => {
    for (let i = 0; i < count; i++) {
      new Package(buf); // eslint-disable-line no-new
      await new Promise(setImmediate);
    }
  },
  parse: async () => {
    for (let i = 0; i < count; i++) JSON.parse(buf.toString());
  },
};

// The peak resident size of this process's own memory (VmHWM). What
// getrusage gives survives exec: it would start at the resident size of
// the process that started this one.
function peakResident() {
  const status = fs.readFileSync('/proc/self/status', 'utf8').match(/^VmHWM:\s+(\d+) kB/m);
  return status ? Number(status[1]) * 1024 : process.resourceUsage().maxRSS * 1024;
}

async function main() {
  if (!loops[kind]) throw new Error(`unknown loop ${kind}`);
  const t0 = performance.now();
  await loops[kind]();
  const ms = performance.now() - t0;
  process.stdout.write(JSON.stringify({ peak: peakResident(), perDocumentMs: ms / count }));
}

main().catch((err) => {
  console.error(err);
  process.exitCode = 1;
});
