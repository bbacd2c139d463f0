'use strict';
// new Package(buf) against JSON.parse and against a plain copy; diff against
// JSON.parse, Object.keys and a set difference.

const { spawnSync } = require('node:child_process');
const path = require('node:path');
const { isDeepStrictEqual } = require('node:util');
const { Package } = require('../..');
const { formatBytes } = require('../harness');

const MB = 1 << 20;

// The worst ratio over the documents of 1 MiB and more, against a bar.
function bar(label, atLeast, describe = (r) => `${r.toFixed(1)}x`) {
  return (rows) => {
    const big = rows.filter((r) => r.size >= MB);
    if (!big.length) return [{ ok: true, text: 'no document of 1 MiB or more' }];
    const worst = big.reduce((a, b) => (b.ratio < a.ratio ? b : a));
    return [{
      ok: worst.ratio >= atLeast,
      text: `documents >= 1 MiB (${big.length}): ${label} at worst ${describe(worst.ratio)} (${worst.doc}), ` +
        `bar ${describe(atLeast)}`,
    }];
  };
}

// Loops over one large document, each in a process of its own (bench/loop.js)
// for its peak resident size: constructions one after the other, the same
// with a turn of the event loop after each (when Node runs finalizers), and
// JSON.parse one after the other. Rounds rotate the order; medians.
const LOOP_TARGET = 6.9e6;
const LOOP_ROUNDS = 3;
const loops = [
  { kind: 'parse', count: 100, label: 'JSON.parse(buf.toString()) 100x, plain loop' },
  { kind: 'plain', count: 500, label: 'new Package(buf) 500x, plain loop' },
  { kind: 'yielding', count: 500, label: 'new Package(buf) 500x, a turn after each' },
];

function median(values) {
  const s = [...values].sort((a, b) => a - b);
  return s[s.length >> 1];
}

// One loop's { peak, perDocumentMs }; `addon` (a packspan.node) runs it
// over another build.
function runLoop(loop, file, addon = null) {
  const r = spawnSync(process.execPath, [path.join(__dirname, '..', 'loop.js'), loop.kind, String(loop.count), file],
    { encoding: 'utf8', env: addon ? { ...process.env, PACKSPAN_ADDON: addon } : process.env });
  if (r.status !== 0) throw new Error(`${loop.kind} loop failed: ${r.stderr}`);
  return JSON.parse(r.stdout);
}

// The row of the document of 1 MiB or more nearest LOOP_TARGET in size.
function loopRow(rows) {
  const big = rows.filter((r) => r.size >= MB);
  if (!big.length) return null;
  return big.reduce((a, b) => (Math.abs(b.size - LOOP_TARGET) < Math.abs(a.size - LOOP_TARGET) ? b : a));
}

function loopSummary(rows, open) {
  const row = loopRow(rows);
  if (!row) return [];
  const { doc } = open(row.doc);
  const runs = loops.map(() => []);
  for (let round = 0; round < LOOP_ROUNDS; round++) {
    for (let k = 0; k < loops.length; k++) {
      const i = (k + round) % loops.length;
      runs[i].push(runLoop(loops[i], doc.file));
    }
  }
  const stats = runs.map((r) => ({
    peak: median(r.map((x) => x.peak)),
    ms: median(r.map((x) => x.perDocumentMs)),
  }));
  const [parse, plain, yielding] = stats;
  const width = Math.max(...loops.map((l) => l.label.length));
  const lines = [{
    text: `loops over ${row.doc} (${formatBytes(row.size)}), medians of ${LOOP_ROUNDS}: peak RSS, time per document`,
  }];
  loops.forEach((l, i) => {
    const peak = (stats[i].peak / 1e6).toFixed(0).padStart(5);
    lines.push({ text: `  ${l.label.padEnd(width)}  ${peak} MB  ${stats[i].ms.toFixed(2).padStart(7)} ms` });
  });
  const peakRatio = plain.peak / parse.peak;
  const timeRatio = plain.ms / yielding.ms;
  lines.push({
    ok: peakRatio <= 1,
    text: `plain loop of new Package peaks at ${peakRatio.toFixed(2)}x the JSON.parse loop (bar <= 1x)`,
  });
  lines.push({
    ok: timeRatio <= 1.3,
    text: `plain loop of new Package costs ${timeRatio.toFixed(2)}x the yielding loop per document (bar <= 1.3x)`,
  });
  return lines;
}

// Against a baseline: the two loops of new Package through this build and
// the other, in turn, the order alternating each round; the medians of the
// rounds' new/old, flagged above 1.03.
const BASELINE_LOOP_ROUNDS = 5;

function loopsAgainstBaseline(rows, open, baseline) {
  const row = loopRow(rows);
  if (!row) return [];
  const { doc } = open(row.doc);
  const lines = [{
    text: `loops over ${row.doc} (${formatBytes(row.size)}), new and old in turn, medians of ` +
      `${BASELINE_LOOP_ROUNDS} rounds: time per document and peak RSS`,
  }];
  const width = Math.max(...loops.map((l) => l.label.length));
  for (const loop of loops.filter((l) => l.kind !== 'parse')) {
    const now = [];
    const old = [];
    for (let round = 0; round < BASELINE_LOOP_ROUNDS; round++) {
      const sides = [[now, null], [old, baseline]];
      for (const [out, addon] of round % 2 ? sides.reverse() : sides) out.push(runLoop(loop, doc.file, addon));
    }
    const ratio = (key) => median(now.map((x, r) => x[key] / old[r][key]));
    const [ms, peak] = [ratio('perDocumentMs'), ratio('peak')];
    const mb = (runs) => (median(runs.map((x) => x.peak)) / 1e6).toFixed(0);
    const perDoc = (runs) => median(runs.map((x) => x.perDocumentMs)).toFixed(2);
    lines.push({
      slower: ms > 1.03 || peak > 1.03,
      text: `${loop.label.padEnd(width)}  new ${perDoc(now)} ms ${mb(now)} MB, old ${perDoc(old)} ms ${mb(old)} MB: ` +
        `new/old ${ms.toFixed(2)} in time, ${peak.toFixed(2)} in peak`,
    });
  }
  return lines;
}

const construct = {
  name: 'new Package(buf) vs JSON.parse(buf.toString())',
  ours: (buf) => new Package(buf),
  theirs: (buf) => JSON.parse(buf.toString()),
  check: (buf, doc) => {
    if (doc.json === undefined) throw new Error('JSON.parse gave nothing');
    if (!(new Package(buf) instanceof Package)) throw new Error('not an instance');
  },
  summary: (rows, open) => [
    ...bar('JSON.parse/new Package', 10, (r) => `>= ${r.toFixed(1)}x`)(rows),
    ...loopSummary(rows, open),
  ],
  versus: loopsAgainstBaseline,
};

// The physical floor: copying the bytes once is all the constructor must do
// besides validating them.
const copy = {
  name: 'new Package(buf) vs Buffer.from(buf)',
  ours: (buf) => new Package(buf),
  theirs: (buf) => Buffer.from(buf),
  check: (buf) => {
    if (!(new Package(buf) instanceof Package)) throw new Error('not an instance');
  },
  summary: bar('new Package/Buffer.from', 1 / 6, (r) => `${(1 / r).toFixed(1)}x the copy's time (<= 6x)`),
};

function versionKeys(doc) {
  let versions;
  try {
    versions = doc.json.versions;
  } catch {
    return []; // not a JSON document
  }
  return versions && typeof versions === 'object' && !Array.isArray(versions) ? Object.keys(versions) : [];
}

// The JavaScript route to the same two lists (without the spans).
function diffByParse(buf, known) {
  const versions = JSON.parse(buf.toString()).versions ?? {};
  const keys = Object.keys(versions);
  const knownSet = new Set(known);
  const keySet = new Set(keys);
  return {
    addedVersions: keys.filter((k) => !knownSet.has(k)),
    removedVersions: [...knownSet].filter((k) => !keySet.has(k)),
  };
}

const diff = {
  name: 'pkg.diff(known minus the last ten) vs JSON.parse + Object.keys + set difference',
  prepare: (doc) => {
    const keys = versionKeys(doc);
    if (keys.length < 11) return null;
    return { known: keys.slice(0, -10), pkg: null };
  },
  ours: (buf, doc) => (doc.pkg ??= new Package(buf)).diff(doc.known),
  theirs: (buf, doc) => diffByParse(buf, doc.known),
  check: (buf, doc) => {
    const ours = new Package(buf).diff(doc.known);
    const theirs = diffByParse(buf, doc.known);
    const names = ours.addedVersions.map(([v]) => v);
    if (!isDeepStrictEqual(names.sort(), theirs.addedVersions.sort()) ||
        !isDeepStrictEqual([...ours.removedVersions].sort(), theirs.removedVersions.sort())) {
      throw new Error('the lists differ');
    }
    // Offsets count from the first byte of the top-level value.
    let lead = 0;
    while (buf[lead] === 0x20 || buf[lead] === 0x09 || buf[lead] === 0x0a || buf[lead] === 0x0d) lead += 1;
    for (const [version, [start, end]] of ours.addedVersions) {
      if (!isDeepStrictEqual(JSON.parse(buf.subarray(lead + start, lead + end).toString()), doc.json.versions[version])) {
        throw new Error(`the span of ${version} is not its manifest`);
      }
    }
  },
  summary: bar('JSON.parse route/diff', 50, (r) => `>= ${r.toFixed(1)}x`),
};

module.exports = [construct, copy, diff];
