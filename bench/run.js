#!/usr/bin/env node
// npm run bench [-- DIR] [--only TEXT]
// Times our calls against their JavaScript alternatives on every *.json
// document in DIR, by default the package documents of ../shared/corpus
// (unpacked into a temporary folder). --only keeps the cases whose name
// contains TEXT. Cases live in bench/cases/*.js, each exporting an array.
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { runCases, report, listDocuments } = require('./harness');

const root = path.resolve(__dirname, '..');

function parseArgs(argv) {
  const opts = { dir: null, only: null };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--only') opts.only = argv[++i] ?? '';
    else if (argv[i].startsWith('--only=')) opts.only = argv[i].slice(7);
    else opts.dir = argv[i];
  }
  return opts;
}

// Unpacks the shared corpus into a temporary folder; null when it is absent.
function unpackCorpus() {
  const script = path.join(root, '..', 'shared', 'corpus', 'unpack.sh');
  if (!fs.existsSync(script)) return null;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'packspan-bench-'));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  const r = spawnSync('bash', [script, dir], { stdio: ['ignore', 'inherit', 'inherit'] });
  if (r.status !== 0) {
    console.error('unpacking the corpus failed');
    process.exit(1);
  }
  return dir;
}

function loadCases(only) {
  const dir = path.join(__dirname, 'cases');
  const cases = fs.readdirSync(dir).filter((f) => f.endsWith('.js')).sort()
    .flatMap((f) => require(path.join(dir, f)));
  return only === null ? cases : cases.filter((c) => c.name.includes(only));
}

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  const dir = opts.dir ? path.resolve(opts.dir) : unpackCorpus();
  if (!dir) {
    console.log('bench skipped: no ../shared/corpus beside the repository; give a folder of *.json documents');
    return;
  }
  if (!fs.statSync(dir, { throwIfNoEntry: false })?.isDirectory()) {
    console.error(`not a folder: ${dir}`);
    process.exit(2);
  }
  const docs = listDocuments(dir);
  if (!docs.length) {
    console.log(`bench skipped: no *.json documents in ${dir}`);
    return;
  }
  const cases = loadCases(opts.only);
  if (!cases.length) {
    console.error(`no case matches ${JSON.stringify(opts.only)}`);
    process.exit(2);
  }
  console.log(`node ${process.version}, ${os.cpus()[0]?.model ?? 'unknown cpu'}; ` +
    `${docs.length} documents from ${dir}; ${cases.length} cases` +
    (typeof global.gc === 'function' ? '' : ' (run with --expose-gc for steadier numbers)'));
  const t0 = Date.now();
  const results = await runCases(cases, docs, (line) => process.stderr.write(`  ${line}\n`));
  const ok = await report(results);
  console.log(`\n${((Date.now() - t0) / 1000).toFixed(1)} s`);
  if (!ok) process.exitCode = 1;
}

main().catch((err) => {
  console.error(err);
  process.exitCode = 1;
});
