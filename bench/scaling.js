#!/usr/bin/env node
// npm run bench:scaling
// Time per byte of validation (new Package) and of a lookup of the last
// top-level key (getIn, and getInPosition on a stored document), on
// generated package documents of the same shape at 1, 10 and 100 MiB, next
// to JSON.parse doing the same. The bar: per byte, 100 MiB costs at most
// twice what 1 MiB costs. The constructor copies the bytes before it checks
// them; a row for a plain copy into fresh memory shows what that costs.
'use strict';

const os = require('node:os');
const { Package, getIn } = require('..');
const { timePair, formatNs, formatBytes } = require('./harness');

const MB = 1 << 20;
const SIZES = [MB, 10 * MB, 100 * MB];

// A readme of a tenth of the size, then manifests up to the size, then the
// key looked up: the same proportions at every size.
function document(size) {
  const readme = Buffer.alloc(Math.floor(size / 10), 'Scaling bench readme text, with an escape\\n. ');
  const manifests = [];
  let length = readme.length;
  for (let i = 0; length < size; i++) {
    const m = `${i ? ',' : ''}"${i}.0.0":{"name":"scale","version":"${i}.0.0","dist":{"shasum":"${'0'.repeat(40)}",` +
      `"tarball":"https://example.test/scale-${i}.0.0.tgz"},"scripts":{"test":"node test.js"},"keywords":["a","b"]}`;
    manifests.push(m);
    length += m.length;
  }
  return Buffer.concat([Buffer.from('{"name":"scale","readme":"'), readme, Buffer.from('","versions":{'),
    Buffer.from(manifests.join('')), Buffer.from('},"z":1}')]);
}

const CASES = [
  {
    name: 'validation: new Package(buf) vs JSON.parse(buf.toString())',
    ours: (buf) => new Package(buf),
    theirs: (buf) => JSON.parse(buf.toString()),
  },
  {
    // Not ours: what copying into fresh memory costs by itself, the
    // constructor's first step, for reading the row above.
    name: 'for reference, a copy into fresh memory: Buffer.allocUnsafeSlow(n).set(buf) vs JSON.parse',
    ours: (buf) => Buffer.allocUnsafeSlow(buf.length).set(buf),
    theirs: (buf) => JSON.parse(buf.toString()),
    reference: true,
  },
  {
    name: "last key: getIn(buf, ['z']) vs JSON.parse(buf.toString()).z",
    ours: (buf) => getIn(buf, ['z']),
    theirs: (buf) => JSON.parse(buf.toString()).z,
  },
  {
    name: "last key, stored: pkg.getInPosition(['z']) vs the same JSON.parse",
    prepare: (buf) => new Package(buf),
    ours: (buf, pkg) => pkg.getInPosition(['z']),
    theirs: (buf) => JSON.parse(buf.toString()).z,
  },
];

function table(header, rows) {
  const widths = header.map((_, i) => Math.max(...[header, ...rows].map((r) => String(r[i]).length)));
  const line = (r) => r.map((v, i) => (i ? String(v).padStart(widths[i]) : String(v).padEnd(widths[i]))).join('  ');
  return [line(header), widths.map((w) => '-'.repeat(w)).join('  '), ...rows.map(line)].join('\n');
}

async function main() {
  console.log(`node ${process.version}, ${os.cpus()[0]?.model ?? 'unknown cpu'}` +
    (typeof global.gc === 'function' ? '' : ' (run with --expose-gc for steadier numbers)'));
  const docs = SIZES.map(document);
  let met = true;
  for (const c of CASES) {
    console.log(`\n## ${c.name}\n`);
    const rows = [];
    for (const buf of docs) {
      const state = c.prepare ? c.prepare(buf) : undefined;
      const t = await timePair((b) => c.ours(b, state), (b) => c.theirs(b, state), buf, null);
      rows.push({ size: buf.length, ours: t.ours / buf.length, theirs: t.theirs / buf.length, oursCall: t.ours });
    }
    console.log(table(['size', 'ours per call', 'ours/byte', 'JS/byte', 'JS/ours'], rows.map((r) => [
      formatBytes(r.size), formatNs(r.oursCall), `${r.ours.toFixed(3)} ns`, `${r.theirs.toFixed(3)} ns`,
      `${(r.theirs / r.ours).toFixed(1)}x`])));
    const growth = rows[rows.length - 1].ours / rows[0].ours;
    const ok = growth <= 2;
    if (!c.reference) met = met && ok;
    const verdict = c.reference ? 'n/a    ' : ok ? 'met    ' : 'NOT MET';
    console.log(`\n${verdict}  per byte, ${formatBytes(rows[rows.length - 1].size)} vs ` +
      `${formatBytes(rows[0].size)}: ${growth.toFixed(2)}x, bar <= 2x`);
  }
  if (!met) process.exitCode = 1;
}

main().catch((err) => {
  console.error(err);
  process.exitCode = 1;
});
