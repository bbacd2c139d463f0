'use strict';
// Two copies of the addon in one process, as two versions of the package in
// one dependency tree load them: each takes only its own instances, whose
// layout the other may not share.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const first = require('../..');

// The file that index.js loaded, copied to a folder of its own.
const loaded = process.env.PACKSPAN_ADDON
  ? path.resolve(process.env.PACKSPAN_ADDON)
  : path.resolve(__dirname, '../../build/packspan.node');

function loadCopy() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'packspan-copy-'));
  const file = path.join(dir, 'packspan.node');
  fs.copyFileSync(loaded, file);
  try {
    return require(file);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test('a second copy loaded from another file refuses the first copy\'s instances, and the first the second\'s', () => {
  const second = loadCopy();
  assert.notEqual(second.Package, first.Package);
  const text = Buffer.from('{"name":"a","readme":"r","versions":{"1.0.0":{}},"dist-tags":{"latest":"1.0.0"}}');
  const unwrap = 'Failed to unwrap exclusive reference of `Package` type from napi value';
  const wrong = [];
  for (const [owner, other] of [[first, second], [second, first]]) {
    const own = new owner.Package(text);
    assert.equal(own.name, 'a');
    for (const name of Object.getOwnPropertyNames(other.Package.prototype)) {
      if (name === 'constructor') continue;
      const d = Object.getOwnPropertyDescriptor(other.Package.prototype, name);
      try {
        if (d.get) d.get.call(own);
        else d.value.call(own, ['1.0.0']);
        wrong.push(`${name}: answered for the other copy's instance`);
      } catch (err) {
        // A method may be refused by the host first.
        const refused = (err.code === 'InvalidArg' && err.message === unwrap) ||
          (err instanceof TypeError && err.message === 'Illegal invocation');
        if (!refused) wrong.push(`${name}: ${err.message}`);
      }
    }
    // Each copy still reads its own.
    assert.deepEqual(own.getMetaInfo().versionKeys, ['1.0.0']);
  }
  assert.deepEqual(wrong, []);
});
