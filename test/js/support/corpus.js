'use strict';
// The package documents of the shared corpora beside the repository
// (../shared/corpus and ../shared/corpus-full, gzip-compressed, checked
// against their SHA256SUMS as they are read), and the registry-shaped
// documents that ../shared/corpus/registry-shape.js derives from the reduced
// corpus (top-level readme, maintainers, description and repository, which
// the reduced documents lack). Where ../shared is absent there are no
// documents, and `skip` is the reason a test gives for skipping. The JSON
// conformance suite's cases come from here too.
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');

const SHARED = path.resolve(__dirname, '../../../../shared');
const FOLDERS = ['corpus', 'corpus-full'].map((name) => path.join(SHARED, name)).filter((dir) => fs.existsSync(dir));
const SHAPER = path.join(SHARED, 'corpus', 'registry-shape.js');

// name -> sha256 of the decompressed document, from a folder's SHA256SUMS.
function digestsOf(dir) {
  const list = path.join(dir, 'SHA256SUMS');
  if (!fs.existsSync(list)) return new Map();
  return new Map(fs.readFileSync(list, 'utf8').split('\n').filter(Boolean).map((line) => {
    const [digest, name] = line.split(/\s+\*?/);
    return [name, digest];
  }));
}

// { label, read() -> Buffer } for each compressed document, in folder order.
const compressed = FOLDERS.flatMap((dir) => {
  const digests = digestsOf(dir);
  return fs.readdirSync(dir).filter((f) => f.endsWith('.json.gz')).map((f) => {
    const file = path.join(dir, f);
    const read = () => {
      const bytes = zlib.gunzipSync(fs.readFileSync(file));
      const digest = digests.get(f.slice(0, -'.gz'.length));
      if (digest) assert.equal(crypto.createHash('sha256').update(bytes).digest('hex'), digest, `${file} is not as SHA256SUMS lists it`);
      return bytes;
    };
    return { label: file, read };
  });
});

// The registry-shaped documents, written once per process into a folder
// that is removed at exit.
let shaped = null;
function registryShaped() {
  if (shaped) return shaped;
  shaped = [];
  if (!fs.existsSync(SHAPER)) return shaped;
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'packspan-shaped-'));
  process.on('exit', () => fs.rmSync(out, { recursive: true, force: true }));
  const r = spawnSync(process.execPath, [SHAPER, path.dirname(SHAPER), out], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  for (const f of fs.readdirSync(out).filter((name) => name.endsWith('.json')).sort()) {
    const file = path.join(out, f);
    shaped.push({ label: `${f} (registry-shaped)`, read: () => fs.readFileSync(file) });
  }
  return shaped;
}

// Every document: the corpora's, then the registry-shaped ones.
function documents() {
  return [...compressed, ...registryShaped()];
}

// The value JSON.parse gives for `bytes`; where JSON.parse rejects them,
// checks that `read(bytes)` rejects them too (an InvalidArg) and gives
// undefined.
function parsedOrRejected(bytes, label, read) {
  try {
    return JSON.parse(bytes.toString());
  } catch {
    assert.throws(() => read(bytes), { code: 'InvalidArg' }, label);
    return undefined;
  }
}

const skip = !FOLDERS.length && 'no ../shared corpus';

// The parsing cases of the JSON conformance suite in ../shared/conformance:
// { name, bytes } for each, bytes of exact size. The name's first letter
// says what a parser must do: y accept, n reject, i either.
const CONFORMANCE = path.join(SHARED, 'conformance', 'JSONTestSuite', 'test_parsing');
function conformanceCases() {
  const files = fs.readdirSync(CONFORMANCE).filter((f) => f.endsWith('.json'));
  assert.ok(files.length > 300, `only ${files.length} cases in ${CONFORMANCE}`);
  return files.map((name) => ({ name, bytes: new Uint8Array(fs.readFileSync(path.join(CONFORMANCE, name))) }));
}
const conformanceSkip = !fs.existsSync(CONFORMANCE) && 'no ../shared/conformance';

module.exports = { documents, parsedOrRejected, skip, conformanceCases, conformanceSkip };
