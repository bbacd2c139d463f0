#!/usr/bin/env node
// npm run bench:anchors [-- DIR...]
// Our reader against simdjson on the same bytes, per document of 1 MiB and
// more in ../shared/corpus and ../shared/corpus-full (or the folders given):
// - new Package(buf) with a turn of the event loop after each, and in a
//   plain loop, against simdjson's DOM parse (one dom::parser, reused);
// - getIn(buf, ['versions', latest, 'dist']) against simdjson On-Demand's
//   lookup of the same path (one ondemand::parser, reused), which takes the
//   value's raw text.
// Beside them, for reference, the time of On-Demand's indexing alone (its
// stage 1: the structural index and the UTF-8 check) and its rate.
// simdjson comes from Debian's libsimdjson-dev, installed here with apt-get
// when missing and running as root; it is linked into a development-only
// addon (bench/anchors/, built into build/anchors/) that times its calls in
// C++, so the cost of calling from JavaScript is not charged to it. Ours
// are timed from JavaScript, as users call them. First, on every document,
// both readers must agree: each accepts exactly the documents the other
// does, and both find the same bytes for the lookup.
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Package, getIn } = require('..');
const { listDocuments, unpackCorpus, median, formatNs, formatBytes, table } = require('./harness');

const root = path.resolve(__dirname, '..');
const buildDir = path.join(root, 'build', 'anchors');
const LARGE = 1 << 20;
const ROUNDS = 21;
const SAMPLE_NS = 20e6; // aim of one sample (a batch of calls)
const PLAIN_LOOP_MIN = 8; // constructions back to back in a plain loop's sample

function run(cmd, args) {
  const r = spawnSync(cmd, args, { stdio: ['ignore', 'inherit', 'inherit'] });
  return r.status === 0;
}

// Debian's libsimdjson-dev, installed when it is missing and this runs as
// root; otherwise says how and exits.
function ensureSimdjson() {
  const installed = () => spawnSync('dpkg', ['-s', 'libsimdjson-dev'], { stdio: 'ignore' }).status === 0;
  if (installed()) return;
  if (process.getuid?.() !== 0) {
    console.error('bench:anchors needs simdjson from Debian\'s libsimdjson-dev: sudo apt-get install libsimdjson-dev');
    process.exit(1);
  }
  console.log('installing libsimdjson-dev');
  process.env.DEBIAN_FRONTEND = 'noninteractive';
  if (!run('apt-get', ['install', '-y', '-q', '--no-install-recommends', 'libsimdjson-dev'])) {
    if (!run('apt-get', ['update', '-q']) ||
        !run('apt-get', ['install', '-y', '-q', '--no-install-recommends', 'libsimdjson-dev'])) {
      console.error('installing libsimdjson-dev failed');
      process.exit(1);
    }
  }
}

// Node-API's headers: those beside the running node, else the
// node-api-headers package.
function nodeApiHeaders() {
  const beside = path.join(path.dirname(path.dirname(process.execPath)), 'include', 'node');
  if (fs.existsSync(path.join(beside, 'node_api.h'))) return beside;
  try {
    return path.join(path.dirname(require.resolve('node-api-headers/package.json', { paths: [root] })), 'include');
  } catch {
    console.error('bench:anchors: no node_api.h beside node and no node-api-headers package');
    return process.exit(1);
  }
}

// Builds the addon quietly, printing the tools' output only when they fail.
function buildAnchors() {
  const steps = [
    ['-S', path.join(__dirname, 'anchors'), '-B', buildDir, '-DCMAKE_BUILD_TYPE=Release',
      `-DNODE_API_INCLUDE_DIR=${nodeApiHeaders()}`],
    ['--build', buildDir],
  ];
  for (const args of steps) {
    const r = spawnSync('cmake', args, { encoding: 'utf8' });
    if (r.status !== 0) {
      process.stderr.write(`${r.stdout ?? ''}${r.stderr ?? ''}`);
      console.error(`building bench/anchors failed${r.error ? `: ${r.error.message}` : ''}`);
      process.exit(1);
    }
  }
  return require(path.join(buildDir, 'anchors.node'));
}

// AVX-512 subsets that the processor reports.
function avx512() {
  let flags = [];
  try {
    const line = fs.readFileSync('/proc/cpuinfo', 'utf8').match(/^flags\s*:(.*)$/m);
    flags = line ? line[1].trim().split(/\s+/) : [];
  } catch {
    return 'unknown (no /proc/cpuinfo)';
  }
  const found = flags.filter((f) => f.startsWith('avx512')).map((f) => f.slice(6));
  return found.length ? found.join(' ') : 'none';
}

const turn = () => new Promise(setImmediate);
let sink;

async function collect() {
  sink = undefined;
  global.gc?.();
  await turn();
}

// Each figure: ours and simdjson's, each (n) => nanoseconds per call over a
// sample of n calls, and the least n; a figure without ours is simdjson's
// alone, for reference.
function figures(anchors, buf, latest) {
  const now = process.hrtime.bigint;
  const list = [
    {
      name: 'new Package(buf), a turn of the event loop after each, vs a DOM parse',
      ours: async (n) => {
        let total = 0n;
        for (let i = 0; i < n; i++) {
          const t0 = now();
          sink = new Package(buf);
          total += now() - t0;
          sink = undefined;
          await turn();
        }
        return Number(total) / n;
      },
      theirs: async (n) => {
        let total = 0;
        for (let i = 0; i < n; i++) {
          total += anchors.parse(1);
          await turn();
        }
        return total / n;
      },
    },
    {
      name: `new Package(buf), plain loop (at least ${PLAIN_LOOP_MIN} back to back), vs a DOM parse`,
      min: PLAIN_LOOP_MIN,
      ours: async (n) => {
        const t0 = now();
        for (let i = 0; i < n; i++) sink = new Package(buf);
        return Number(now() - t0) / n;
      },
      theirs: async (n) => anchors.parse(n),
    },
  ];
  if (latest !== null) {
    const keys = ['versions', latest, 'dist'];
    list.push({
      name: "getIn(buf, ['versions', latest, 'dist']) vs On-Demand doc['versions'][latest]['dist']",
      ours: async (n) => {
        const t0 = now();
        for (let i = 0; i < n; i++) sink = getIn(buf, keys);
        return Number(now() - t0) / n;
      },
      theirs: async (n) => anchors.lookup(latest, n),
    });
  }
  list.push({
    name: 'simdjson On-Demand indexing alone (stage 1: the structural index and the UTF-8 check)',
    theirs: async (n) => anchors.index(n),
  });
  return list;
}

// ROUNDS samples of fn alone, each of a batch lasting about SAMPLE_NS.
async function repeat(fn, min) {
  await fn(1);
  const n = Math.max(min, Math.round(SAMPLE_NS / (await fn(1))));
  const times = [];
  for (let r = 0; r < ROUNDS; r++) {
    await collect();
    times.push(await fn(n));
  }
  return times;
}

// Medians of ROUNDS rounds, each timing ours and simdjson's one after the
// other, the order alternating; the ratio is the median of the rounds'.
async function timeFigure(f) {
  if (!f.ours) return { theirs: median(await repeat(f.theirs, f.min ?? 1)) };
  const batch = async (fn) => {
    await fn(1);
    const perCall = await fn(1);
    return Math.max(f.min ?? 1, Math.round(SAMPLE_NS / perCall));
  };
  const sides = [];
  for (const fn of [f.ours, f.theirs]) sides.push({ fn, n: await batch(fn), times: [] });
  for (let r = 0; r < ROUNDS; r++) {
    for (const side of r % 2 ? [sides[1], sides[0]] : sides) {
      await collect();
      side.times.push(await side.fn(side.n));
    }
  }
  const [ours, theirs] = sides.map((s) => s.times);
  return { ours: median(ours), theirs: median(theirs), ratio: median(ours.map((t, r) => t / theirs[r])) };
}

// Whether both readers agree on the document: both accept it or both
// reject it, and the lookup finds the same bytes. Returns
// { accepted, latest, problem }.
function agree(anchors, buf) {
  let ours = null;
  try {
    sink = new Package(buf);
  } catch (err) {
    ours = err.message.split('\n')[0];
  }
  anchors.load(buf);
  let latest = null;
  if (ours === null) {
    const tag = JSON.parse(buf.toString())['dist-tags']?.latest;
    if (typeof tag === 'string') latest = tag;
  }
  const theirs = anchors.check(latest ?? '');
  if ((ours === null) !== (theirs.error === null)) {
    return { problem: `ours ${ours === null ? 'accepts' : `rejects (${ours})`}, ` +
      `simdjson ${theirs.error === null ? 'accepts' : `rejects (${theirs.error})`}` };
  }
  if (ours !== null) return { accepted: false, reason: `ours: ${ours}; simdjson: ${theirs.error}` };
  if (latest === null) return { accepted: true, latest };
  const span = getIn(buf, ['versions', latest, 'dist']);
  const mine = span && [span.start, span.end];
  if (JSON.stringify(mine) !== JSON.stringify(theirs.dist)) {
    return { problem: `versions[${latest}].dist: ours ${JSON.stringify(mine)}, ` +
      `simdjson ${JSON.stringify(theirs.dist)}${theirs.lookupError ? ` (${theirs.lookupError})` : ''}` };
  }
  return { accepted: true, latest: mine ? latest : null };
}

function folders(argv) {
  for (const d of argv) {
    if (!fs.statSync(d, { throwIfNoEntry: false })?.isDirectory()) {
      console.error(`not a folder: ${path.resolve(d)}`);
      process.exit(2);
    }
  }
  if (argv.length) return argv.map((d) => ({ label: path.basename(path.resolve(d)), dir: path.resolve(d) }));
  return ['corpus', 'corpus-full'].map((name) => ({ label: name, dir: unpackCorpus(name) })).filter((f) => f.dir);
}

async function main() {
  const dirs = folders(process.argv.slice(2));
  if (!dirs.length) {
    console.log('bench:anchors skipped: no ../shared/corpus beside the repository; give folders of *.json documents');
    return;
  }
  ensureSimdjson();
  const anchors = buildAnchors();
  const kernel = anchors.kernel();
  console.log(`node ${process.version}, ${os.cpus()[0]?.model ?? 'unknown cpu'}; AVX-512: ${avx512()}`);
  console.log(`simdjson ${kernel.version}, active kernel ${kernel.name} (${kernel.description}), ` +
    `On-Demand's walk compiled for ${kernel.builtin}`);
  console.log(`simdjson reads each document from a copy padded by ${kernel.padding} bytes, made once before its ` +
    'timing and outside it; its calls are timed in C++, ours from JavaScript. ' +
    `Medians of ${ROUNDS} rounds, ours and simdjson's in turn, the order alternating; ratio: ours / simdjson (time).`);
  if (typeof global.gc !== 'function') console.log('(run with --expose-gc for steadier numbers)');
  const rows = new Map();
  let ok = true;
  for (const { label, dir } of dirs) {
    for (const entry of listDocuments(dir)) {
      const buf = fs.readFileSync(entry.file);
      const verdict = agree(anchors, buf);
      if (verdict.problem) {
        console.log(`DISAGREE ${label}/${entry.name}: ${verdict.problem}`);
        ok = false;
        continue;
      }
      if (!verdict.accepted) {
        console.log(`skipped ${label}/${entry.name}: not JSON, both reject it (${verdict.reason})`);
        continue;
      }
      if (entry.size < LARGE) continue;
      process.stderr.write(`  ${label}/${entry.name} (${formatBytes(entry.size)})\n`);
      for (const f of figures(anchors, buf, verdict.latest)) {
        const t = await timeFigure(f);
        if (!rows.has(f.name)) rows.set(f.name, { alone: !f.ours, list: [] });
        const doc = [`${label}/${entry.name}`, formatBytes(entry.size)];
        rows.get(f.name).list.push(f.ours
          ? [...doc, formatNs(t.ours), formatNs(t.theirs), `${t.ratio.toFixed(2)}x`]
          : [...doc, formatNs(t.theirs), `${(entry.size / t.theirs).toFixed(1)} GB/s`]);
      }
      await collect();
    }
  }
  for (const [name, { alone, list }] of rows) {
    console.log(`\n## ${name}\n`);
    if (alone) {
      console.log(table(['document', 'size', 'simdjson', 'rate'], list));
      continue;
    }
    console.log(table(['document', 'size', 'ours', 'simdjson', 'ours/simdjson'], list));
    const ratios = list.map((r) => Number.parseFloat(r[4]));
    const [low, high] = [Math.min(...ratios), Math.max(...ratios)].map((r) => `${r.toFixed(2)}x`);
    console.log(`\n${low} to ${high} over ${list.length} documents`);
  }
  if (!ok) process.exitCode = 1;
}

main().catch((err) => {
  console.error(err);
  process.exitCode = 1;
});
