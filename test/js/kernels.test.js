'use strict';
// PACKSPAN_KERNELS forces one instruction set on the readers: every set
// this processor runs gives the same answers, and a set it does not run,
// or no set at all, makes require throw before anything is read. Each case
// is a child process of its own, as the choice is made once per process.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const ROOT = path.resolve(__dirname, '../..');

// Answers of the readers on texts that cross 64-byte blocks in strings,
// escapes and multi-byte UTF-8, as one JSON line.
function answers() {
  const { getIn, hasIn, detectSetPropertyPosition, detectDeletePropertyPosition, Package } = require(ROOT);
  const { applyEdits } = require(path.join(ROOT, 'edit'));
  const pad = (n) => 'é\\"x\\u00e9'.repeat(n);
  const docs = [0, 1, 7, 30].map((n) => JSON.stringify({
    name: `p${n}`, readme: pad(n), 'dist-tags': { latest: '1.0.0' },
    versions: { '1.0.0': { name: `p${n}`, version: '1.0.0', description: pad(n * 2), dist: { tarball: 't' } } },
    x: [pad(n), { y: [1, 2, { z: pad(n) }] }],
  }));
  const out = [];
  for (const text of docs) {
    const buf = Buffer.from(text);
    const pkg = new Package(buf);
    out.push(getIn(buf, ['x']), hasIn(buf, ['versions', '1.0.0', 'dist']), getIn(buf, ['versions', '1.0.0', 'dist']),
      detectSetPropertyPosition(buf, ['versions', '1.0.0', 'dist'], 1), detectDeletePropertyPosition(buf, ['readme']),
      pkg.readmePosition, pkg.getInPosition(['x']), pkg.name, pkg.distTags,
      String(applyEdits(buf, [{ set: ['readme'], value: 'r' }, { delete: ['x'] }])));
  }
  for (const bad of ['{"a":"\\ud800\\u00"}', '{"a":"\xff"}', '[1,2,]']) {
    try {
      new Package(Buffer.from(bad, 'latin1')); // eslint-disable-line no-new
    } catch (err) {
      out.push(err.message);
    }
  }
  return JSON.stringify(out);
}

if (process.argv[2] === 'answers') {
  process.stdout.write(answers());
} else {
  const child = (value, args) => spawnSync(process.execPath, args,
    { encoding: 'utf8', env: { ...process.env, PACKSPAN_KERNELS: value } });
  const refusal = (value) => {
    const r = child(value, ['-e', `try { require(${JSON.stringify(ROOT)}) } catch (e) {
      process.stdout.write(JSON.stringify({ message: e.message, code: e.code, type: e.constructor.name })) }`]);
    assert.equal(r.status, 0, r.stderr);
    return JSON.parse(r.stdout || 'null');
  };

  test('a set the processor does not run is refused by require, naming the variable, the value and the sets', () => {
    // The other architecture's sets are unknown here.
    const other = process.arch === 'arm64' ? 'avx2' : 'neon';
    for (const value of ['bogus', 'AVX2', other, 'avx2\u001b[31m']) {
      const r = refusal(value);
      assert.ok(r, `require accepted ${JSON.stringify(value)}`);
      assert.equal(r.code, 'InvalidArg');
      assert.equal(r.type, 'Error');
      assert.match(r.message, /^PACKSPAN_KERNELS is "[^\u0000-\u001f]*", which is not an instruction set that this processor runs; this processor runs: [a-z0-9 ]+ baseline$/);
      assert.ok(!/[\u0000-\u001f]/.test(r.message), 'a control character shown raw');
    }
    // packspan/edit loads its own addon, with the same check.
    const r = child('bogus', ['-e', `try { require(${JSON.stringify(path.join(ROOT, 'edit'))}) } catch (e) { process.stdout.write(e.message) }`]);
    assert.match(r.stdout, /^PACKSPAN_KERNELS is "bogus"/);
  });

  test('every set this processor runs gives the answers of the default one', () => {
    const sets = refusal('none').message.split(': ').pop().split(' ');
    assert.ok(sets.includes('baseline'));
    const expected = child('', [__filename, 'answers']);
    assert.equal(expected.status, 0, expected.stderr);
    for (const set of sets) {
      const r = child(set, [__filename, 'answers']);
      assert.equal(r.status, 0, r.stderr);
      assert.equal(r.stdout, expected.stdout, set);
    }
  });
}
