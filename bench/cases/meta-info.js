'use strict';
// pkg.getMetaInfo() on a Package built once per document, against what a
// caller does without it: JSON.parse of the whole document, then the same
// summary built from the parsed value.

const fs = require('node:fs');
const { isDeepStrictEqual } = require('node:util');
const { Package } = require('../..');

const MB = 1 << 20;

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const present = (fields) => (v) => Object.fromEntries(fields.filter((f) => v[f] != null).map((f) => [f, v[f]]));
const human = present(['name', 'email', 'url']);
const repository = present(['type', 'url']);

function summaryByParse(buf) {
  const root = JSON.parse(buf.toString());
  const out = {};
  for (const key of ['name', 'description', 'readme']) if (typeof root[key] === 'string') out[key] = root[key];
  const repo = root.repository;
  if (typeof repo === 'string') out.repository = repo;
  else if (isObject(repo)) out.repository = repository(repo);
  if (Array.isArray(root.maintainers)) out.maintainers = root.maintainers.map(human);
  if (isObject(root['dist-tags'])) out.distTags = root['dist-tags'];
  const time = isObject(root.time) ? root.time : {};
  const entries = Object.entries(time).filter(([k, v]) => k !== 'unpublished' && typeof v === 'string');
  if (entries.length) out.time = Object.fromEntries(entries);
  out.isUnpublished = Object.hasOwn(time, 'unpublished');
  out.versionKeys = Object.keys(root.versions ?? {});
  return out;
}

module.exports = [
  {
    name: 'pkg.getMetaInfo() vs JSON.parse and the same summary',
    prepare: (doc) => {
      try {
        const pkg = new Package(fs.readFileSync(doc.file));
        pkg.getMetaInfo();
        return { pkg };
      } catch {
        return null; // a document that is not JSON, or that the summary rejects, has nothing to compare
      }
    },
    ours: (buf, doc) => doc.pkg.getMetaInfo(),
    theirs: (buf) => summaryByParse(buf),
    check: (buf, doc) => {
      if (!isDeepStrictEqual(doc.pkg.getMetaInfo(), summaryByParse(buf))) {
        throw new Error('our summary differs from the JSON.parse route');
      }
    },
    summary: (rows) => {
      const big = rows.filter((r) => r.size >= MB);
      if (!big.length) return [{ text: 'no document of 1 MiB or more' }];
      const worst = big.reduce((a, b) => (b.ratio < a.ratio ? b : a));
      return [{
        ok: worst.ratio >= 15,
        text: `documents >= 1 MiB (${big.length}): JSON.parse route / getMetaInfo() at least ` +
          `${worst.ratio.toFixed(1)}x (${worst.doc}), bar >= 15x`,
      }];
    },
  },
];
