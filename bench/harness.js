'use strict';
// A small benchmark harness: our call against the JavaScript alternative,
// timed interleaved in one process, per document.
//
// A case is { name, ours(buf, doc), theirs(buf, doc), check(buf, doc) } with
// two optional members:
// - prepare(doc): what the calls need besides the bytes (a path, say), as an
//   object whose properties are added to `doc` for this case; null skips the
//   document;
// - summary(rows, open): lines [{ text, ok }] printed under the case's table;
//   rows are the timed documents, smallest first, and open(name) gives
//   { buf, doc } of one of them again, for a summary that times its own pair;
//   `ok` is whether a bar is met, left out where none applies.
// check() throws when our answer disagrees with the alternative's; a document
// that fails its check is not timed. A case that times a run over all the
// documents at once has, instead of ours/theirs/check, corpus(entries, log):
// it resolves to { header, rows, lines } (a table and summary lines), and
// runs after the per-document cases. `doc` is { name, file, size, json }
// where `json` is the document parsed by JSON.parse once, on first use.
//
// Against a baseline (another build of the addons), againstBaseline(now, old)
// pairs a case with its copy loaded over the other build: the pair times our
// call through each, and reportBaseline() prints new/old per document.

const fs = require('node:fs');
const path = require('node:path');
const { performance } = require('node:perf_hooks');
const { isDeepStrictEqual } = require('node:util');

const SAMPLE_MS = 10; // aim of one timed sample (a batch of calls)
const MIN_SAMPLE_MS = 5; // calibration doubles the batch until it lasts this long
const DOC_BUDGET_MS = 400; // timing per document and case, both sides together
const MIN_ROUNDS = 5;
const MAX_ROUNDS = 21;
// The bars are read from the documents of 1 MiB and more, the worst one
// counting: those are timed for longer. A shared machine's slow spells can
// last about as long as one document's 400 ms, and they slow the two sides
// unevenly, so a short window puts one document or another well below its
// usual ratio; over 1.5 s a document's ratio moves by a few percent from
// run to run instead of by a fifth.
const LARGE_DOCUMENT = 1 << 20;
const LARGE_BUDGET_MS = 1500;
const LARGE_MAX_ROUNDS = 61;

let sink; // keeps results alive so no call is optimised away

const gc = typeof global.gc === 'function' ? global.gc : () => {};

// Drops the last result and collects garbage, then lets the event loop
// turn once: Node runs the finalizers of native objects from the loop, and
// the documents of small Package instances wait for them (larger ones go
// back at the next construction). A result kept from the other side's sample
// would make the collector's work on it count in this one.
async function collect() {
  sink = undefined;
  gc();
  await new Promise(setImmediate);
}

function sampleMs(fn, buf, doc, iterations) {
  const t0 = performance.now();
  for (let i = 0; i < iterations; i++) sink = fn(buf, doc);
  return performance.now() - t0;
}

// Batch size so that one sample lasts about SAMPLE_MS (at least one call).
function calibrate(fn, buf, doc) {
  let iterations = 1;
  for (;;) {
    const ms = sampleMs(fn, buf, doc, iterations);
    if (ms >= MIN_SAMPLE_MS || iterations >= 1 << 24) {
      const perCall = ms / iterations;
      return Math.max(1, Math.round(SAMPLE_MS / perCall));
    }
    iterations *= 2;
  }
}

function median(values) {
  const s = [...values].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

// The first and third quartiles (nearest rank).
function quartiles(values) {
  const s = [...values].sort((a, b) => a - b);
  return [s[Math.floor((s.length - 1) / 4)], s[Math.ceil((3 * (s.length - 1)) / 4)]];
}

// Median time per call of each side, in nanoseconds, and the median of the
// rounds' ratios (theirs / ours). Rounds alternate which side goes first so
// drift and warm caches favour neither; the two samples of a round are taken
// one after the other, so a slow spell of a shared machine, which the
// medians of the two sides may catch unevenly, mostly cancels in the ratio
// of a round.
// `inverse` is the median of the rounds' ours / theirs, `spread` their
// quartiles. minRounds raises the least number of rounds (and the most,
// where it is higher).
async function timePair(ours, theirs, buf, doc, { minRounds = MIN_ROUNDS } = {}) {
  const nOurs = calibrate(ours, buf, doc);
  const nTheirs = calibrate(theirs, buf, doc);
  const first = [sampleMs(ours, buf, doc, nOurs), sampleMs(theirs, buf, doc, nTheirs)];
  const large = buf.length >= LARGE_DOCUMENT;
  const rounds = Math.max(minRounds, Math.min(large ? LARGE_MAX_ROUNDS : MAX_ROUNDS,
    Math.floor((large ? LARGE_BUDGET_MS : DOC_BUDGET_MS) / (first[0] + first[1]))));
  const a = [];
  const b = [];
  for (let r = 0; r < rounds; r++) {
    const sides = r % 2 ? [[theirs, nTheirs, b], [ours, nOurs, a]] : [[ours, nOurs, a], [theirs, nTheirs, b]];
    for (const [fn, n, out] of sides) {
      await collect();
      out.push(sampleMs(fn, buf, doc, n) / n);
    }
  }
  sink = undefined;
  const inverse = a.map((t, r) => t / b[r]);
  return {
    ours: median(a) * 1e6,
    theirs: median(b) * 1e6,
    ratio: median(a.map((t, r) => b[r] / t)),
    inverse: median(inverse),
    spread: quartiles(inverse),
    rounds,
  };
}

// Every *.json file in `dir`, smallest first; bytes are read when first used.
function listDocuments(dir) {
  return fs.readdirSync(dir)
    .filter((f) => f.endsWith('.json'))
    .map((f) => {
      const file = path.join(dir, f);
      return { name: path.basename(f, '.json'), file, size: fs.statSync(file).size };
    })
    .sort((x, y) => x.size - y.size || (x.name < y.name ? -1 : 1));
}

function openDocument(entry) {
  const buf = fs.readFileSync(entry.file);
  let parsed;
  const doc = {
    ...entry,
    get json() {
      if (parsed === undefined) parsed = JSON.parse(buf.toString());
      return parsed;
    },
  };
  return { buf, doc };
}

function prepared(c, doc) {
  if (!c.prepare) return doc;
  const extra = c.prepare(doc);
  return extra ? Object.assign(Object.create(doc), extra) : null;
}

// Runs every case on every document, one document at a time (so only one
// document's bytes and parsed value are held), and returns the rows per case.
// `timing` is passed on to timePair.
async function runCases(cases, entries, log = () => {}, timing = {}) {
  const byName = new Map(entries.map((e) => [e.name, e]));
  const results = cases.map((c) => ({
    case: c,
    rows: [],
    failures: [],
    open: (name) => {
      const { buf, doc } = openDocument(byName.get(name));
      return { buf, doc: prepared(c, doc) };
    },
  }));
  for (const entry of entries) {
    const { buf, doc } = openDocument(entry);
    log(`${entry.name} (${formatBytes(entry.size)})`);
    for (const res of results) {
      const c = res.case;
      if (c.corpus) continue;
      const d = prepared(c, doc);
      if (!d) continue;
      try {
        c.check(buf, d);
      } catch (err) {
        res.failures.push({ doc: entry.name, message: err.message });
        continue;
      }
      const t = await timePair(c.ours, c.theirs, buf, d, timing);
      res.rows.push({ doc: entry.name, size: entry.size, ...t });
    }
  }
  for (const res of results) if (res.case.corpus) res.corpus = await res.case.corpus(entries, log);
  return results;
}

function formatNs(ns) {
  if (ns < 1e3) return `${ns.toFixed(0)} ns`;
  if (ns < 1e6) return `${(ns / 1e3).toFixed(ns < 1e4 ? 2 : 1)} us`;
  return `${(ns / 1e6).toFixed(ns < 1e7 ? 2 : 1)} ms`;
}

function formatBytes(n) {
  if (n < 1024) return `${n} B`;
  if (n < 1 << 20) return `${(n / 1024).toFixed(1)} KiB`;
  return `${(n / (1 << 20)).toFixed(1)} MiB`;
}

function table(header, rows) {
  const all = [header, ...rows];
  const widths = header.map((_, i) => Math.max(...all.map((r) => String(r[i]).length)));
  const line = (r) => r.map((v, i) => (i === 0 ? String(v).padEnd(widths[i]) : String(v).padStart(widths[i]))).join('  ');
  return [line(header), widths.map((w) => '-'.repeat(w)).join('  '), ...rows.map(line)].join('\n');
}

// Prints each case's table, its failures and its summary lines; returns
// whether every check passed (summary bars are reported, not enforced).
async function report(results, print = console.log) {
  let ok = true;
  for (const { case: c, rows, failures, open, corpus } of results) {
    print(`\n## ${c.name}\n`);
    if (corpus) {
      print(table(corpus.header, corpus.rows));
      print('');
      for (const s of corpus.lines) print(`${s.ok === undefined ? 'n/a    ' : s.ok ? 'met    ' : 'NOT MET'}  ${s.text}`);
      continue;
    }
    if (rows.length) {
      print(table(['document', 'size', 'ours', 'JS', 'JS/ours'],
        rows.map((r) => [r.doc, formatBytes(r.size), formatNs(r.ours), formatNs(r.theirs), `${r.ratio.toFixed(1)}x`])));
    }
    for (const f of failures) print(`CHECK FAILED ${f.doc}: ${f.message}`);
    if (failures.length) ok = false;
    if (c.summary && rows.length) {
      print('');
      for (const s of await c.summary(rows, open)) {
        print(`${s.ok === undefined ? 'n/a    ' : s.ok ? 'met    ' : 'NOT MET'}  ${s.text}`);
      }
    }
  }
  return ok;
}

// A case timing `now`'s call against the same call of `old`, its copy loaded
// over a baseline build. Each side prepares its own document (a prepared
// Package instance belongs to one build) and passes its own check; the
// summary, which compares with the JavaScript route, is left out.
function againstBaseline(now, old) {
  return {
    name: now.name,
    prepare: (doc) => {
      const mine = prepared(now, doc);
      const theirs = mine && prepared(old, doc);
      return theirs ? { now: mine, old: theirs } : null;
    },
    ours: (buf, d) => now.ours(buf, d.now),
    theirs: (buf, d) => old.ours(buf, d.old),
    check: (buf, d) => {
      now.check(buf, d.now);
      try {
        old.check(buf, d.old);
      } catch (err) {
        throw new Error(`baseline: ${err.message}`);
      }
    },
  };
}

const SLOWER = 1.03; // new/old above this is flagged

// Prints, per case run through againstBaseline, new/old time per document,
// flagging the rows more than 3% slower, with the middle half of the
// rounds' ratios beside it (how far the machine's noise reaches); returns
// { ok, slower, rows }, ok being whether every check passed.
function reportBaseline(results, print = console.log) {
  let ok = true;
  let slower = 0;
  let count = 0;
  for (const { case: c, rows, failures } of results) {
    print(`\n## ${c.name}\n`);
    if (rows.length) {
      print(table(['document', 'size', 'new', 'old', 'new/old', 'middle half', 'rounds', ''],
        rows.map((r) => [r.doc, formatBytes(r.size), formatNs(r.ours), formatNs(r.theirs), r.inverse.toFixed(2),
          `${r.spread[0].toFixed(2)}-${r.spread[1].toFixed(2)}`, r.rounds, r.inverse > SLOWER ? 'SLOWER' : ''])));
    }
    for (const f of failures) print(`CHECK FAILED ${f.doc}: ${f.message}`);
    if (failures.length) ok = false;
    count += rows.length;
    slower += rows.filter((r) => r.inverse > SLOWER).length;
  }
  return { ok, slower, rows: count };
}

// The value at `keys` in a parsed document (own properties only), or
// undefined.
function valueAt(value, keys) {
  for (const k of keys) {
    if (value === null || typeof value !== 'object' || Array.isArray(value) || !Object.hasOwn(value, k)) return undefined;
    value = value[k];
  }
  return value;
}

// Throws unless `span` ({start, end} or null) locates in `buf` a text that
// parses to `expected` (undefined: nothing there, so span must be null).
function expectSpan(buf, span, expected) {
  if (expected === undefined) {
    if (span !== null) throw new Error(`expected null, got ${JSON.stringify(span)}`);
    return;
  }
  if (span === null) throw new Error('expected a span, got null');
  const text = buf.subarray(span.start, span.end).toString();
  let value;
  try {
    value = JSON.parse(text);
  } catch (err) {
    throw new Error(`span ${span.start}..${span.end} does not parse: ${err.message}`);
  }
  if (!isDeepStrictEqual(value, expected)) {
    throw new Error(`span ${span.start}..${span.end} parses to another value than JSON.parse gives`);
  }
}

module.exports = {
  runCases, report, againstBaseline, reportBaseline, listDocuments, timePair, median, valueAt, expectSpan,
  formatNs, formatBytes,
};
