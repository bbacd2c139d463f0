'use strict';
// Editing one property of the latest manifest, late in the document: our
// detector and a splice of the bytes, against JSON.parse, the change and
// JSON.stringify.

const { isDeepStrictEqual } = require('node:util');
const { detectSetPropertyPosition, detectDeletePropertyPosition } = require('../..');
const { valueAt } = require('../harness');

const MB = 1 << 20;
const NEW_VALUE = { patched: true };
const NEW_TEXT = Buffer.from(JSON.stringify(NEW_VALUE));

const splice = (buf, start, end, insert) => Buffer.concat([buf.subarray(0, start), insert, buf.subarray(end)]);

function viaParse(buf, path, change) {
  const root = JSON.parse(buf.toString());
  change(valueAt(root, path.slice(0, -1)), path[path.length - 1]);
  return Buffer.from(JSON.stringify(root));
}

// The path under the latest manifest; null skips a document without one.
function latestPath(key, wantPresent) {
  return (doc) => {
    const latest = valueAt(doc.json, ['dist-tags', 'latest']);
    if (typeof latest !== 'string') return null;
    const manifest = valueAt(doc.json, ['versions', latest]);
    if (manifest === null || typeof manifest !== 'object' || Object.hasOwn(manifest, key) !== wantPresent) return null;
    return { path: ['versions', latest, key] };
  };
}

function setValue(buf, path) {
  const p = detectSetPropertyPosition(buf, path);
  if (p.kind === 'Update') return splice(buf, p.start, p.end, NEW_TEXT);
  if (p.kind !== 'Add') throw new Error(`cannot set: ${p.kind}`);
  const member = `${p.previous === undefined ? '' : ','}${JSON.stringify(path[path.length - 1])}:`;
  return splice(buf, p.start, p.start, Buffer.concat([Buffer.from(member), NEW_TEXT]));
}

function deleteValue(buf, path) {
  const p = detectDeletePropertyPosition(buf, path);
  if (p.kind === 'NotFound') throw new Error('nothing to delete');
  return splice(buf, p.start, p.end, Buffer.alloc(0));
}

const setByParse = (buf, path) => viaParse(buf, path, (parent, key) => { parent[key] = NEW_VALUE; });
const deleteByParse = (buf, path) => viaParse(buf, path, (parent, key) => { delete parent[key]; });

// The weakest ratio among the documents of 1 MiB or more. Both sides end
// by writing a whole new document (our splice copies every byte too), so the
// bar is lower than a lookup's.
function largeDocuments(rows) {
  const big = rows.filter((r) => r.size >= MB);
  if (!big.length) return [{ ok: true, text: 'no document of 1 MiB or more' }];
  const worst = big.reduce((a, b) => (b.ratio < a.ratio ? b : a));
  return [{
    ok: worst.ratio >= 5,
    text: `documents >= 1 MiB (${big.length}): parse+change+stringify / ours at least ${worst.ratio.toFixed(1)}x ` +
      `(${worst.doc}), bar >= 5x`,
  }];
}

function editCase(name, prepare, ours, theirs) {
  return {
    name,
    prepare,
    summary: largeDocuments,
    ours: (buf, doc) => ours(buf, doc.path),
    theirs: (buf, doc) => theirs(buf, doc.path),
    check: (buf, doc) => {
      const mine = JSON.parse(ours(buf, doc.path).toString());
      if (!isDeepStrictEqual(mine, JSON.parse(theirs(buf, doc.path).toString()))) {
        throw new Error('the edited text parses to another value than the JSON route gives');
      }
    },
  };
}

module.exports = [
  editCase("detectSetPropertyPosition + splice, Update: ['versions', latest, 'dist']",
    latestPath('dist', true), setValue, setByParse),
  editCase("detectSetPropertyPosition + splice, Add: ['versions', latest, 'patched']",
    latestPath('patched', false), setValue, setByParse),
  editCase("detectDeletePropertyPosition + splice: ['versions', latest, 'dist']",
    latestPath('dist', true), deleteValue, deleteByParse),
];
