'use strict';
// npm run bench:memory: peak resident size of plain loops (no turn of the
// event loop) of new Package against the JSON.parse route, at four
// document sizes, each loop in a process of its own (bench/loop.js). The
// instances are dropped as they are made; what the loop keeps is what has
// not been given back. Runs under this node, or under each binary that
// PACKSPAN_BENCH_NODES lists (separated by colons).
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { formatBytes, table } = require('./harness');

const KB = 1000;
const MB = 1000 * KB;
// Document size and loop length: about 1 to 10 GB copied in each loop.
const LOOPS = [
  { size: 1 * KB, count: 1e6 },
  { size: 64 * KB, count: 1e5 },
  { size: 1 * MB, count: 1e4 },
  { size: 7 * MB, count: 500 },
];
// The bar: new Package's peak at most the JSON.parse loop's plus this.
const ALLOWANCE = 64 * 1024 * 1024;

// A package document of about `size` bytes: versions, then a readme that
// makes up the rest.
function packageDocument(size) {
  const versions = {};
  const text = () => JSON.stringify({ name: 'p', 'dist-tags': { latest: '1.0.0' }, versions, readme: '' });
  for (let i = 0; text().length < size * 0.6; i++) {
    versions[`1.0.${i}`] = {
      name: 'p', version: `1.0.${i}`, description: 'a package', dependencies: { a: '^1.0.0' },
      dist: { tarball: `https://example.invalid/p/-/p-1.0.${i}.tgz`, shasum: 'ab'.repeat(20) },
    };
  }
  const pad = Math.max(0, size - text().length);
  return Buffer.from(JSON.stringify({ name: 'p', 'dist-tags': { latest: '1.0.0' }, versions, readme: 'r'.repeat(pad) }));
}

function loop(node, kind, count, file) {
  const child = spawnSync(node, [path.join(__dirname, 'loop.js'), kind, String(count), file], { encoding: 'utf8' });
  if (child.status !== 0) throw new Error(`${kind} loop under ${node} failed: ${child.stderr}`);
  return JSON.parse(child.stdout);
}

function main() {
  const nodes = (process.env.PACKSPAN_BENCH_NODES || process.execPath).split(':').filter(Boolean);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'packspan-memory-'));
  const rows = [];
  let met = true;
  try {
    for (const node of nodes) {
      const version = spawnSync(node, ['--version'], { encoding: 'utf8' }).stdout.trim();
      for (const { size, count } of LOOPS) {
        const file = path.join(dir, `${size}.json`);
        if (!fs.existsSync(file)) fs.writeFileSync(file, packageDocument(size));
        const ours = loop(node, 'plain', count, file);
        const parse = loop(node, 'parse', count, file);
        const ok = ours.peak <= parse.peak + ALLOWANCE;
        met &&= ok;
        rows.push([version, `${count} x ${formatBytes(fs.statSync(file).size)}`,
          `${(ours.peak / 2 ** 20).toFixed(0)} MB`, `${(parse.peak / 2 ** 20).toFixed(0)} MB`,
          `${(ours.perDocumentMs * 1000).toFixed(1)} us`, `${(parse.perDocumentMs * 1000).toFixed(1)} us`,
          ok ? 'met' : 'NOT MET']);
        process.stderr.write('.');
      }
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  process.stderr.write('\n');
  console.log(table(['node', 'plain loop', 'new Package peak', 'JSON.parse peak', 'per doc', 'JSON.parse per doc',
    `<= +${ALLOWANCE / 2 ** 20} MB`], rows));
  if (!met) process.exitCode = 1;
}

main();
