#!/usr/bin/env node
// npm run bench:instructions [-- --cores 10-13] [--full] [--sets a,b] [--ops a,b] [--docs a,b]
// (--ops among find, skip, validate, versions, members, choice; the first
// three by default: bench/instructions/driver.cpp says what each reads)
// Instructions per 64 bytes of the reading kernels, per instruction set,
// and their time: the member search (a late key: the latest version's name
// looked for from the first name of "versions" on), the validating skip of a
// whole document in place, and the document validation (the skip with the
// copy that a package's construction makes). Counted exactly: under
// valgrind's callgrind for the sets it runs, by single-stepping
// (bench/instructions/stepper.cpp) for AVX-512, which valgrind cannot run;
// a step costs some microseconds, so a count over megabytes takes minutes
// and the steppings run side by side, one on each of the cores given. The
// documents: react and npm of ../shared/corpus, with --full also those of
// 1 MiB and more of ../shared/corpus-full. The driver that runs a kernel
// (bench/instructions/driver.cpp) links build/libpackspan_core.a.
'use strict';

const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { listDocuments, unpackCorpus, formatBytes, table } = require('./harness');

const root = path.resolve(__dirname, '..');
const out = path.join(root, 'build', 'instructions');
const LARGE = 1 << 20;
const TIMED_RUNS = 41;

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

// "10-13,15" as a list of cores.
function coreList(text) {
  if (!text) return [];
  return text.split(',').flatMap((part) => {
    const [a, b] = part.split('-').map(Number);
    return b === undefined ? [a] : Array.from({ length: b - a + 1 }, (_, i) => a + i);
  });
}

function compile(source, binary, extra) {
  const cxx = process.env.CXX || 'c++';
  const r = spawnSync(cxx, ['-O2', '-std=c++20', `-I${path.join(root, 'src')}`, source, ...extra, '-o', binary],
    { encoding: 'utf8' });
  if (r.status !== 0) {
    process.stderr.write(r.stderr ?? '');
    console.error(`building ${path.basename(source)} failed`);
    process.exit(1);
  }
}

function build() {
  const core = path.join(root, 'build', 'libpackspan_core.a');
  if (!fs.existsSync(core)) {
    console.error('bench:instructions needs build/libpackspan_core.a: npm install first');
    process.exit(1);
  }
  fs.mkdirSync(out, { recursive: true });
  const driver = path.join(out, 'driver');
  const stepper = path.join(out, 'stepper');
  compile(path.join(__dirname, 'instructions', 'driver.cpp'), driver, [core]);
  compile(path.join(__dirname, 'instructions', 'stepper.cpp'), stepper, []);
  return { driver, stepper };
}

function has(command) {
  return spawnSync(command, ['--version'], { stdio: 'ignore' }).status === 0;
}

// The instruction sets this processor runs, as the driver names them.
function supportedSets(driver, docFile) {
  return ['avx512', 'avx2', 'sse2', 'baseline'].filter(
    (set) => spawnSync(driver, [set, 'skip', docFile], { stdio: 'ignore' }).status === 0);
}

function pinned(cores, command, args) {
  return cores.length ? ['taskset', ['-c', String(cores[0]), command, ...args]] : [command, args];
}

function runAsync(command, args) {
  return new Promise((resolve) => {
    const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let text = '';
    child.stdout.on('data', (d) => { text += d; });
    child.stderr.on('data', (d) => { text += d; });
    child.on('close', (status) => resolve({ status, text }));
  });
}

// Counts one (set, op, doc): callgrind where valgrind runs the set, else the
// stepper. Resolves to the instructions, or null.
async function count(tools, job, core) {
  const args = [job.set, job.op, job.doc.file, '--marked'];
  let r;
  if (job.set === 'avx512' || !tools.valgrind) {
    const [c, a] = pinned(core === undefined ? [] : [core], tools.stepper, [tools.driver, ...args]);
    r = await runAsync(c, a);
    const m = r.text.match(/instructions (\d+)/);
    return m ? Number(m[1]) : null;
  }
  const file = path.join(os.tmpdir(), `packspan-callgrind-${process.pid}-${job.id}.out`);
  const [c, a] = pinned(core === undefined ? [] : [core], 'valgrind',
    ['--tool=callgrind', '--collect-atstart=no', `--callgrind-out-file=${file}`, tools.driver, ...args]);
  r = await runAsync(c, a);
  try {
    const m = fs.readFileSync(file, 'utf8').match(/^summary: (\d+)/m);
    return m ? Number(m[1]) : null;
  } finally {
    fs.rmSync(file, { force: true });
  }
}

// Runs the jobs, one on each core at a time (four at a time unpinned).
async function countAll(tools, jobs, cores) {
  const slots = cores.length ? cores : [undefined, undefined, undefined, undefined];
  let next = 0;
  await Promise.all(slots.map(async (core) => {
    while (next < jobs.length) {
      const job = jobs[next++];
      job.instructions = await count(tools, job, core);
      process.stderr.write('.');
    }
  }));
  process.stderr.write('\n');
}

function time(tools, job, cores) {
  const [c, a] = pinned(cores, tools.driver, [job.set, job.op, job.doc.file, '--time', String(TIMED_RUNS)]);
  const r = spawnSync(c, a, { encoding: 'utf8' });
  const m = (r.stdout ?? '').match(/ns (\d+)/);
  return m ? Number(m[1]) : null;
}

function bytesRead(tools, job) {
  const r = spawnSync(tools.driver, [job.set, job.op, job.doc.file], { encoding: 'utf8' });
  const m = (r.stdout ?? '').match(/bytes (\d+)/);
  return m ? Number(m[1]) : null;
}

function processorLine() {
  let model = 'unknown processor';
  let flags = [];
  try {
    const info = fs.readFileSync('/proc/cpuinfo', 'utf8');
    model = info.match(/^model name\s*:\s*(.*)$/m)?.[1] ?? model;
    flags = (info.match(/^flags\s*:(.*)$/m)?.[1] ?? '').trim().split(/\s+/);
  } catch {}
  const avx512 = flags.filter((f) => f.startsWith('avx512')).map((f) => f.slice(6));
  return `${model}, ${os.cpus().length} cores, Linux ${os.release()}; AVX-512: ${avx512.length ? avx512.map((f) => f.replace(/^_/, '')).join(' ') : 'none'}`;
}

async function main() {
  const tools = build();
  tools.valgrind = has('valgrind');
  const cores = coreList(option('--cores', ''));
  const corpus = unpackCorpus('corpus');
  if (!corpus) {
    console.error('bench:instructions needs ../shared/corpus');
    process.exit(1);
  }
  const wantedDocs = option('--docs', 'react,npm').split(',');
  let docs = listDocuments(corpus).filter((d) => wantedDocs.includes(d.name));
  if (process.argv.includes('--full')) {
    const full = unpackCorpus('corpus-full');
    if (full) docs = docs.concat(listDocuments(full).filter((d) => d.size >= LARGE));
  }
  const sets = option('--sets', supportedSets(tools.driver, docs[0].file).join(',')).split(',');
  const ops = option('--ops', 'find,skip,validate').split(',');
  console.log(`# ${processorLine()}`);
  console.log(`# instructions per 64 bytes read (callgrind${tools.valgrind ? '' : ' missing'}; AVX-512 single-stepped),` +
    ` time pinned${cores.length ? ` to core ${cores[0]}` : ': unpinned'}`);
  const jobs = [];
  for (const doc of docs) {
    for (const op of ops) {
      for (const set of sets) jobs.push({ id: jobs.length, doc, op, set });
    }
  }
  // The slow steppings first, so that the others fill the cores after them.
  const order = [...jobs].sort((a, b) => (b.set === 'avx512') - (a.set === 'avx512') || b.doc.size - a.doc.size);
  await countAll(tools, order, cores);
  const rows = [];
  for (const job of jobs) {
    const bytes = bytesRead(tools, job);
    const ns = time(tools, job, cores);
    const perBlock = job.instructions && bytes ? (job.instructions / (bytes / 64)).toFixed(1) : 'n/a';
    const rate = ns && bytes ? (bytes / ns).toFixed(2) : 'n/a';
    rows.push([job.doc.name, formatBytes(job.doc.size), job.op, job.set, perBlock,
      ns ? `${(ns / 1000).toFixed(0)} µs` : 'n/a', rate]);
  }
  console.log(table(['document', 'size', 'operation', 'set', 'instr/64 B', 'time', 'GB/s'], rows));
}

main();
