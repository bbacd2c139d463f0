'use strict';
// A registry mirror keeping a stored package document in sync with
// upstream, through packspan/edit's applyEdits, against JSON.parse, the
// changes and JSON.stringify. The edits are worked out beforehand (untimed,
// the same for both sides): ours get each new manifest as the bytes of the
// upstream text, the JavaScript route as the parsed value.
//
// - sync: upstream has published three versions (and their times), moved
//   `latest`, touched `time.modified` and withdrawn one version: ten edits
//   of the stored document, which is the corpus document as it is.
// - full resync: the stored document is a stub with two versions that
//   upstream no longer has; every version of the corpus document, every
//   time entry and the dist-tags are added, the two stale versions and their
//   times deleted.

const { applyEdits } = require('../../edit');
const { Package } = require('../..');

const MB = 1 << 20;

function viaParse(buf, changes) {
  const root = JSON.parse(buf.toString());
  for (const [keys, value] of changes) {
    let parent = root;
    for (let i = 0; i < keys.length - 1; i++) parent = parent[keys[i]];
    if (value === undefined) delete parent[keys[keys.length - 1]];
    else parent[keys[keys.length - 1]] = value;
  }
  return Buffer.from(JSON.stringify(root));
}

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// Edits for both sides from [keys, raw bytes or JS value, parsed value]
// (parsed undefined: a delete).
function bothSides(list) {
  return {
    edits: list.map(([keys, ours, parsed]) => (parsed === undefined ? { delete: keys }
      : ours instanceof Uint8Array ? { set: keys, json: ours } : { set: keys, value: ours })),
    changes: list.map(([keys, , parsed]) => [keys, parsed]),
  };
}

// The manifest of `version` as bytes of an upstream text, with its parsed
// value: the latest manifest under a new version string.
function newManifest(doc, base, version) {
  const value = { ...base, version };
  return [Buffer.from(JSON.stringify(value)), value];
}

function prepareSync(doc) {
  const json = doc.json;
  if (!isObject(json) || !isObject(json.versions) || !isObject(json.time) || !isObject(json['dist-tags'])) return null;
  const versions = Object.keys(json.versions);
  if (versions.length < 2) return null;
  const base = json.versions[versions[versions.length - 1]];
  const list = [];
  for (const v of ['9001.0.0', '9001.0.1', '9001.1.0']) {
    const [bytes, value] = newManifest(doc, base, v);
    list.push([['versions', v], bytes, value]);
    list.push([['time', v], '2030-01-01T00:00:00.000Z', '2030-01-01T00:00:00.000Z']);
  }
  list.push([['dist-tags', 'latest'], '9001.1.0', '9001.1.0']);
  list.push([['time', 'modified'], '2030-01-02T00:00:00.000Z', '2030-01-02T00:00:00.000Z']);
  list.push([['versions', versions[0]]]);
  if (Object.hasOwn(json.time, versions[0])) list.push([['time', versions[0]]]);
  return bothSides(list);
}

// The stub the mirror holds and the edits that make it the corpus document.
function prepareResync(doc, buf) {
  const json = doc.json;
  if (!isObject(json) || !isObject(json.versions) || !isObject(json.time) || !isObject(json['dist-tags'])) return null;
  if (Object.keys(json.versions).length < 2) return null;
  const stale = ['0.0.0-stale.1', '0.0.0-stale.2'];
  const stub = {
    _id: json._id, name: json.name, 'dist-tags': {},
    versions: Object.fromEntries(stale.map((v) => [v, { name: json.name, version: v }])),
    time: Object.fromEntries(stale.map((v) => [v, '2000-01-01T00:00:00.000Z'])),
  };
  // Where each upstream manifest lies, as a mirror finds it.
  const upstream = new Package(buf);
  const { addedVersions } = upstream.diff(stale);
  const list = [];
  for (const v of stale) list.push([['versions', v]], [['time', v]]);
  for (const [v, [start, end]] of addedVersions) list.push([['versions', v], buf.subarray(start, end), json.versions[v]]);
  for (const [k, t] of Object.entries(json.time)) list.push([['time', k], t, t]);
  for (const [k, t] of Object.entries(json['dist-tags'])) list.push([['dist-tags', k], t, t]);
  return { stub: Buffer.from(JSON.stringify(stub)), ...bothSides(list) };
}

function summary(bar, what) {
  return (rows) => {
    const big = rows.filter((r) => r.size >= MB);
    const worstOf = (list) => list.reduce((a, b) => (b.ratio < a.ratio ? b : a));
    const lines = [];
    if (big.length) {
      const worst = worstOf(big);
      lines.push({
        ok: worst.ratio >= bar,
        text: `documents >= 1 MiB (${big.length}): parse+change+stringify / ours at least ${worst.ratio.toFixed(1)}x ` +
          `(${worst.doc}), bar >= ${bar}x (${what})`,
      });
    }
    const worst = worstOf(rows);
    lines.push({ text: `all ${rows.length} documents: at least ${worst.ratio.toFixed(1)}x (${worst.doc})` });
    return lines;
  };
}

const same = (a, b) => JSON.stringify(JSON.parse(a.toString())) === JSON.stringify(JSON.parse(b.toString()));

module.exports = [
  {
    name: 'applyEdits, sync of ten edits (3 versions and times added, latest, modified, a version withdrawn)',
    prepare: prepareSync,
    summary: summary(5, 'a sync of up to ten edits'),
    ours: (buf, doc) => applyEdits(buf, doc.edits),
    theirs: (buf, doc) => viaParse(buf, doc.changes),
    check: (buf, doc) => {
      if (!same(applyEdits(buf, doc.edits), viaParse(buf, doc.changes))) {
        throw new Error('the edited text parses to another value than the JSON route gives');
      }
    },
  },
  {
    name: 'applyEdits, full resync of a stub (every version, time entry and dist-tag added, 2 stale versions deleted)',
    prepare: (doc) => {
      const { readFileSync } = require('node:fs');
      return prepareResync(doc, readFileSync(doc.file));
    },
    summary: summary(1, 'a full resync'),
    ours: (buf, doc) => applyEdits(doc.stub, doc.edits),
    theirs: (buf, doc) => viaParse(doc.stub, doc.changes),
    check: (buf, doc) => {
      const ours = applyEdits(doc.stub, doc.edits);
      if (!same(ours, viaParse(doc.stub, doc.changes))) {
        throw new Error('the resynced text parses to another value than the JSON route gives');
      }
      if (JSON.stringify(JSON.parse(ours.toString()).versions) !== JSON.stringify(doc.json.versions)) {
        throw new Error('the resynced versions are not upstream\'s');
      }
    },
  },
];
