'use strict';
// The Package getters on a Package built once per document, against what a
// caller does without it: JSON.parse of the whole document, then the field
// (name, distTags), the latest manifest reshaped into the same record
// (getLatestVersion), or nothing more (versions).

const fs = require('node:fs');
const { isDeepStrictEqual } = require('node:util');
const { Package } = require('../..');
const { timePair, formatNs, formatBytes, table } = require('../harness');

const MB = 1 << 20;

// Picks the record's fields, nested records picked the same way; nulls and
// other members left out: the shape getLatestVersion gives.
const pick = (fields) => (value) => {
  if (Array.isArray(value)) return value.map(pick(fields));
  const out = {};
  for (const [key, prop, nested] of fields) {
    if (value[key] != null) out[prop] = nested ? pick(nested)(value[key]) : value[key];
  }
  return out;
};
const same = (...keys) => keys.map((k) => [k, k]);
const HUMAN = same('name', 'email', 'url');
const reshapeVersion = pick([
  ['name', 'name'], ['version', 'version'], ['maintainers', 'maintainers', HUMAN],
  ['dist', 'dist', [...same('tarball', 'shasum', 'integrity', 'fileCount', 'unpackedSize'),
    ['signatures', 'signatures', same('sig', 'keyid')],
    ['attestations', 'attestations', [['url', 'url'], ['provenance', 'provenance', same('predicateType')]]]]],
  ['funding', 'funding'], ['scripts', 'scripts'], ['_npmUser', 'npmUser', HUMAN], ['description', 'description'],
  ['_hasShrinkwrap', 'hasShrinkwrap'], ['os', 'os'], ['cpu', 'cpu'], ['libc', 'libc'],
]);

function latestByParse(buf) {
  const root = JSON.parse(buf.toString());
  const latest = root['dist-tags']?.latest;
  const manifest = typeof latest === 'string' && Object.hasOwn(root.versions ?? {}, latest) ? root.versions[latest] : null;
  return manifest === null ? null : reshapeVersion(manifest);
}

// The Package for the document, built once; `accept(pkg)` false skips it,
// as does a document that is not JSON.
const withPackage = (accept = () => true) => (doc) => {
  let pkg;
  try {
    pkg = new Package(fs.readFileSync(doc.file));
  } catch {
    return null; // not a JSON document: nothing to compare
  }
  return accept(pkg) ? { pkg } : null;
};

const expectEqual = (ours, theirs) => {
  if (!isDeepStrictEqual(ours, theirs)) throw new Error('our answer differs from the JSON.parse route');
};

// The weakest JS/ours ratio among the documents of 1 MiB or more.
const barFromOneMiB = (bar, what) => (rows) => {
  const big = rows.filter((r) => r.size >= MB);
  if (!big.length) return [{ text: 'no document of 1 MiB or more' }];
  const worst = big.reduce((a, b) => (b.ratio < a.ratio ? b : a));
  return [{
    ok: worst.ratio >= bar,
    text: `documents >= 1 MiB (${big.length}): ${what} at least ${worst.ratio.toFixed(1)}x (${worst.doc}), bar >= ${bar}x`,
  }];
};

const readsVersions = (pkg) => {
  try {
    pkg.versions;
    return true;
  } catch {
    return false;
  }
};

// versions beside two measures, on each document of 1 MiB and more: the
// JSON.parse route (the case's own ratio), for the documents whose version
// records are under 60% of their text, and the time V8 takes to parse the
// result's own compact text (JSON.stringify of it), the least any route
// that builds the same objects from text can take.
const RECORDS_SHARE = 0.6;
async function versionsSummary(rows, open) {
  const big = rows.filter((r) => r.size >= MB);
  if (!big.length) return [{ text: 'no document of 1 MiB or more' }];
  const measured = [];
  for (const row of big) {
    const { buf, doc } = open(row.doc);
    const compact = JSON.stringify(doc.pkg.versions);
    const t = await timePair((b, d) => d.pkg.versions, () => JSON.parse(compact), buf, doc);
    measured.push({ row, share: Buffer.byteLength(compact) / buf.length, parse: t.theirs, ours: t.ours, bound: t.inverse });
  }
  const lines = table(['document', 'size', 'records', 'JSON.parse/versions', 'versions', 'compact parse', 'versions/compact'],
    measured.map((m) => [m.row.doc, formatBytes(m.row.size), `${(m.share * 100).toFixed(0)}%`, `${m.row.ratio.toFixed(2)}x`,
      formatNs(m.ours), formatNs(m.parse), `${m.bound.toFixed(2)}x`])).split('\n').map((text) => ({ text }));
  const under = measured.filter((m) => m.share < RECORDS_SHARE);
  const slowest = under.length ? under.reduce((a, b) => (b.row.ratio < a.row.ratio ? b : a)) : null;
  const farthest = measured.reduce((a, b) => (b.bound > a.bound ? b : a));
  lines.push({
    ok: slowest === null || slowest.row.ratio >= 2,
    text: `documents >= 1 MiB with records under ${RECORDS_SHARE * 100}% of their text (${under.length}): ` +
      `JSON.parse / versions at least ${slowest ? `${slowest.row.ratio.toFixed(2)}x (${slowest.row.doc})` : '-'}, bar >= 2x`,
  });
  lines.push({
    ok: farthest.bound <= 1.25,
    text: `documents >= 1 MiB (${measured.length}): versions at most ${farthest.bound.toFixed(2)}x the parse of its ` +
      `compact text (${farthest.row.doc}), bar <= 1.25x`,
  });
  return lines;
}

module.exports = [
  {
    name: 'pkg.getLatestVersion() vs JSON.parse, pick the latest manifest and reshape it',
    prepare: withPackage((pkg) => pkg.getLatestVersion() !== null),
    ours: (buf, doc) => doc.pkg.getLatestVersion(),
    theirs: (buf) => latestByParse(buf),
    check: (buf, doc) => expectEqual(doc.pkg.getLatestVersion(), latestByParse(buf)),
    summary: barFromOneMiB(20, 'JSON.parse route / getLatestVersion()'),
  },
  {
    name: 'pkg.name vs JSON.parse(...).name',
    prepare: withPackage(),
    ours: (buf, doc) => doc.pkg.name,
    theirs: (buf) => JSON.parse(buf.toString()).name ?? null,
    check: (buf, doc) => expectEqual(doc.pkg.name, doc.json.name ?? null),
    summary: barFromOneMiB(20, 'JSON.parse route / name'),
  },
  {
    name: "pkg.distTags vs JSON.parse(...)['dist-tags']",
    prepare: withPackage(),
    ours: (buf, doc) => doc.pkg.distTags,
    theirs: (buf) => JSON.parse(buf.toString())['dist-tags'] ?? null,
    check: (buf, doc) => expectEqual(doc.pkg.distTags, doc.json['dist-tags'] ?? null),
    summary: barFromOneMiB(20, 'JSON.parse route / distTags'),
  },
  {
    name: 'pkg.versions vs JSON.parse of the whole document',
    prepare: withPackage(readsVersions),
    ours: (buf, doc) => doc.pkg.versions,
    theirs: (buf) => JSON.parse(buf.toString()),
    check: (buf, doc) => {
      const expected = Object.fromEntries(Object.entries(doc.json.versions ?? {}).map(([k, m]) => [k, reshapeVersion(m)]));
      expectEqual(doc.pkg.versions, expected);
    },
    summary: versionsSummary,
  },
];
