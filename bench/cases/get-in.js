'use strict';
// getIn against JSON.parse plus the same property access.

const { getIn } = require('../..');
const { valueAt, expectSpan, timePair, formatNs } = require('../harness');

const MB = 1 << 20;

function lookupCase(name, prepare, summary) {
  return {
    name,
    prepare,
    summary,
    ours: (buf, doc) => getIn(buf, doc.path),
    theirs: (buf, doc) => valueAt(JSON.parse(buf.toString()), doc.path),
    check: (buf, doc) => expectSpan(buf, getIn(buf, doc.path), valueAt(doc.json, doc.path)),
  };
}

const early = lookupCase(
  "getIn early key: ['dist-tags', 'latest']",
  () => ({ path: ['dist-tags', 'latest'] }),
  // The smallest and the largest document that have the value, timed again
  // against each other, interleaved: rows timed seconds apart would mostly
  // compare the machine's load.
  async (rows, open) => {
    const withValue = (row) => {
      const d = open(row.doc);
      return valueAt(d.doc.json, d.doc.path) === undefined ? null : d;
    };
    let small = null;
    let large = null;
    for (let i = 0; i < rows.length && !small; i++) small = withValue(rows[i]);
    for (let i = rows.length - 1; i >= 0 && !large; i--) large = withValue(rows[i]);
    if (!small || small.doc.name === large.doc.name) return [{ text: 'fewer than two documents have the value' }];
    const t = await timePair((buf, doc) => getIn(buf, doc.path), (_, doc) => getIn(small.buf, doc.path),
      large.buf, large.doc);
    const ratio = t.ours / t.theirs;
    return [{
      ok: ratio <= 2,
      text: `largest (${large.doc.name}, ${formatNs(t.ours)}) vs smallest (${small.doc.name}, ` +
        `${formatNs(t.theirs)}): ${ratio.toFixed(2)}x, bar <= 2x`,
    }];
  },
);

const late = lookupCase(
  "getIn late key: ['versions', latest, 'dist']",
  (doc) => {
    const latest = valueAt(doc.json, ['dist-tags', 'latest']);
    if (typeof latest !== 'string' || valueAt(doc.json, ['versions', latest]) === undefined) return null;
    return { path: ['versions', latest, 'dist'] };
  },
  (rows) => {
    const big = rows.filter((r) => r.size >= MB);
    if (!big.length) return [{ text: 'no document of 1 MiB or more' }];
    const worst = big.reduce((a, b) => (b.ratio < a.ratio ? b : a));
    return [{
      ok: worst.ratio >= 8,
      text: `documents >= 1 MiB (${big.length}): JSON.parse/getIn at least ${worst.ratio.toFixed(1)}x ` +
        `(${worst.doc}), bar >= 8x`,
    }];
  },
);

module.exports = [early, late];
