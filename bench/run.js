#!/usr/bin/env node
// npm run bench [-- DIR] [--only TEXT] [--baseline FILE]
// Times our calls against their JavaScript alternatives on every *.json
// document in DIR, by default the package documents of ../shared/corpus
// (unpacked into a temporary folder). --only keeps the cases whose name
// contains TEXT. Cases live in bench/cases/*.js, each exporting an array.
// --baseline FILE times each call instead against the same call through
// another build: FILE is its packspan.node, and the other addons are taken
// from beside it (the cases that need one that is missing are skipped).
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { runCases, report, againstBaseline, reportBaseline, listDocuments } = require('./harness');

const root = path.resolve(__dirname, '..');
const BASELINE_ROUNDS = 21;

function parseArgs(argv) {
  const opts = { dir: null, only: null, baseline: null };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--only') opts.only = argv[++i] ?? '';
    else if (argv[i].startsWith('--only=')) opts.only = argv[i].slice(7);
    else if (argv[i] === '--baseline') opts.baseline = argv[++i] ?? '';
    else if (argv[i].startsWith('--baseline=')) opts.baseline = argv[i].slice(11);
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

function caseFiles() {
  const dir = path.join(__dirname, 'cases');
  return fs.readdirSync(dir).filter((f) => f.endsWith('.js')).sort().map((f) => path.join(dir, f));
}

const keep = (only) => (c) => only === null || c.name.includes(only);

function loadCases(only) {
  return caseFiles().flatMap((f) => require(f)).filter(keep(only));
}

// A module of this repository that a case may load (the harness and this
// script are shared by both builds' cases).
const ownModule = (file) => file.startsWith(root + path.sep) && !file.includes(`${path.sep}node_modules${path.sep}`) &&
  file !== __filename && file !== require.resolve('./harness');

// Each case file loaded a second time, with the addons taken from the
// baseline build: lib/load.js loads PACKSPAN_ADDON and the addons beside it.
// The repository's modules are read afresh for this (the JavaScript is this
// tree's, over the other binaries) and the first copies are put back after,
// so the cases loaded before keep this build. Returns, per file, the cases
// or why they did not load.
function loadBaselineCases(addon) {
  const saved = Object.keys(require.cache).filter(ownModule).map((k) => [k, require.cache[k]]);
  const env = process.env.PACKSPAN_ADDON;
  for (const [k] of saved) delete require.cache[k];
  process.env.PACKSPAN_ADDON = addon;
  try {
    return caseFiles().map((file) => {
      try {
        return { file, cases: require(file) };
      } catch (err) {
        return { file, error: err.message.split('\n').slice(0, 2).map((l) => l.trim()).join(' ') };
      }
    });
  } finally {
    if (env === undefined) delete process.env.PACKSPAN_ADDON;
    else process.env.PACKSPAN_ADDON = env;
    for (const k of Object.keys(require.cache).filter(ownModule)) delete require.cache[k];
    for (const [k, m] of saved) require.cache[k] = m;
  }
}

// The cases to run against the baseline, each paired with its copy, and a
// note for each case that cannot be: a case timing a whole run has no calls
// to pair, and a case file may need an addon the baseline lacks.
function baselineCases(only, addon) {
  const old = loadBaselineCases(addon);
  const cases = [];
  const notes = [];
  caseFiles().forEach((file, i) => {
    for (const c of require(file).filter(keep(only))) {
      const copy = old[i].cases?.find((o) => o.name === c.name);
      if (c.corpus) notes.push(`not timed against the baseline (a run over the whole corpus): ${c.name}`);
      else if (!copy) notes.push(`no baseline for ${c.name}: ${old[i].error ?? 'the baseline has no such case'}`);
      else cases.push(againstBaseline(c, copy));
    }
  });
  return { cases, notes };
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
  let baseline = null;
  if (opts.baseline !== null) {
    const file = path.resolve(opts.baseline);
    if (!fs.statSync(file, { throwIfNoEntry: false })?.isFile()) {
      console.error(`no baseline addon at ${file}`);
      process.exit(2);
    }
    baseline = { file, ...baselineCases(opts.only, file) };
  }
  const cases = baseline ? baseline.cases : loadCases(opts.only);
  if (!cases.length && !baseline?.notes.length) {
    console.error(`no case matches ${JSON.stringify(opts.only)}`);
    process.exit(2);
  }
  console.log(`node ${process.version}, ${os.cpus()[0]?.model ?? 'unknown cpu'}; ` +
    `${docs.length} documents from ${dir}; ${cases.length} cases` +
    (typeof global.gc === 'function' ? '' : ' (run with --expose-gc for steadier numbers)'));
  const log = (line) => process.stderr.write(`  ${line}\n`);
  const t0 = Date.now();
  let ok;
  if (baseline) {
    console.log(`new: this tree's build; old: ${baseline.file} and the addons beside it. ` +
      `Per document the median of at least ${BASELINE_ROUNDS} rounds, new and old in turn, the order alternating.`);
    for (const note of baseline.notes) console.log(note);
    const results = await runCases(cases, docs, log, { minRounds: BASELINE_ROUNDS });
    const r = reportBaseline(results);
    console.log(`\n${r.slower} of ${r.rows} rows more than 3% slower than the baseline`);
    ok = r.ok;
  } else {
    ok = await report(await runCases(cases, docs, log));
  }
  console.log(`\n${((Date.now() - t0) / 1000).toFixed(1)} s`);
  if (!ok) process.exitCode = 1;
}

main().catch((err) => {
  console.error(err);
  process.exitCode = 1;
});
