'use strict';
// How the package finds its native addons, and its ES module entry.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const packspan = require('../..');
const { load, libc } = require('../../lib/load.js');

// The .node file this process loaded for the main addon.
const loaded = Object.keys(require.cache).find((f) => path.basename(f).startsWith('packspan') && f.endsWith('.node'));
const platform = `${process.platform}-${process.arch}`;
const otherLibc = libc() === 'musl' ? 'glibc' : 'musl';

const roots = [];
test.after(() => roots.forEach((root) => fs.rmSync(root, { recursive: true, force: true })));

// A package folder with the given files: a path maps to 'addon' (a copy of the loaded binary) or to text.
function packageWith(files) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'packspan-load-'));
  roots.push(root);
  for (const [file, content] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(root, file)), { recursive: true });
    if (content === 'addon') fs.copyFileSync(loaded, path.join(root, file));
    else fs.writeFileSync(path.join(root, file), content);
  }
  return root;
}

// Runs fn with PACKSPAN_ADDON set to value (or unset for undefined).
function withOverride(value, fn) {
  const saved = process.env.PACKSPAN_ADDON;
  if (value === undefined) delete process.env.PACKSPAN_ADDON;
  else process.env.PACKSPAN_ADDON = value;
  try {
    return fn();
  } finally {
    if (saved === undefined) delete process.env.PACKSPAN_ADDON;
    else process.env.PACKSPAN_ADDON = saved;
  }
}

test('the loader takes a build first, then the shipped binary for this platform and C library', { skip: process.platform !== 'linux' && 'tags tested on Linux' }, () => {
  const cases = [
    { files: { [`prebuilds/${platform}/packspan.napi.${libc()}.node`]: 'addon' } },
    // A build that does not load gives way to the shipped binary.
    { files: { 'build/packspan.node': 'not an ELF file', [`prebuilds/${platform}/packspan.napi.${libc()}.node`]: 'addon' } },
    { files: { 'build/packspan.node': 'addon', [`prebuilds/${platform}/packspan.napi.${libc()}.node`]: 'not an ELF file' } },
    // A binary without a C library tag serves any.
    { files: { [`prebuilds/${platform}/packspan.napi.node`]: 'addon' } },
  ];
  for (const { files } of cases) {
    const addon = withOverride(undefined, () => load('packspan', packageWith(files)));
    assert.deepEqual(Object.keys(addon), Object.keys(packspan), Object.keys(files).join(', '));
    assert.deepEqual(addon.getIn(Buffer.from('{"a":[1]}'), ['a']), { start: 5, end: 8 });
  }
});

test('with nothing that loads, the error names each file tried and how to build', () => {
  const root = packageWith({
    [`prebuilds/${platform}/packspan.napi.${otherLibc}.node`]: 'addon',
    [`prebuilds/${platform}/packspan_other.napi.${libc()}.node`]: 'addon',
    'prebuilds/plan9-mips/packspan.napi.node': 'addon',
  });
  assert.throws(() => withOverride(undefined, () => load('packspan', root)), (err) => {
    assert.equal(err.code, 'MODULE_NOT_FOUND');
    assert.match(err.message, new RegExp(`no native addon 'packspan' loads on ${platform}`));
    assert.ok(err.message.includes(`${path.join(root, 'build', 'packspan.node')}: not there`), err.message);
    assert.ok(err.message.includes(`node ${path.join(root, 'scripts', 'build.js')}`), err.message);
    // Binaries for another C library, another addon or another platform are not tried.
    assert.doesNotMatch(err.message, /prebuilds/);
    return true;
  });
});

test('PACKSPAN_ADDON names the main addon; another addon is looked for beside it', () => {
  const root = packageWith({ 'custom/packspan.node': 'addon' });
  const main = withOverride(path.join(root, 'custom', 'packspan.node'), () => load('packspan', root));
  assert.deepEqual(Object.keys(main), Object.keys(packspan));
  assert.throws(() => withOverride(path.join(root, 'custom', 'packspan.node'), () => load('packspan_other', root)),
    (err) => err.message.includes(`${path.join(root, 'custom', 'packspan_other.node')}: not there`));
});

test('PACKSPAN_ADDON is refused before anything loads unless it names a shared object, and its exports are checked', { skip: process.platform !== 'linux' && 'ELF files are checked on Linux' }, () => {
  require('../../edit');
  const editAddon = Object.keys(require.cache).find((f) => path.basename(f).startsWith('packspan_edit') && f.endsWith('.node'));
  const root = packageWith({
    'script.js': 'globalThis.packspanOverrideRan = true;\n',
    'data.json': '{"getIn": 1}\n',
    'text.node': 'not an ELF file',
    'script.node': 'globalThis.packspanOverrideRan = true;\n',
  });
  const refused = [
    [path.join(root, 'script.js'), 'is not a .node file'],
    [path.join(root, 'data.json'), 'is not a .node file'],
    [root, 'is not a .node file'],
    [path.join(root, 'text.node'), 'is not a shared object'],
    [path.join(root, 'script.node'), 'is not a shared object'],
    [path.join(root, 'missing.node'), 'is not there'],
  ];
  for (const [file, why] of refused) {
    assert.throws(() => withOverride(file, () => load('packspan', root)), (err) => {
      assert.equal(err.code, 'MODULE_NOT_FOUND');
      assert.equal(err.message, `packspan: PACKSPAN_ADDON names ${file}, which ${why}; ` +
        'it must name the main addon\'s .node file (a build of this package)');
      return true;
    }, file);
  }
  assert.equal(globalThis.packspanOverrideRan, undefined);
  // The edit helpers' addon is a shared object, but not the main addon.
  assert.throws(() => withOverride(editAddon, () => load('packspan', root)), (err) => {
    assert.equal(err.code, 'MODULE_NOT_FOUND');
    assert.ok(err.message.includes(`${editAddon}: loads, but has no getIn, hasIn, SetPropertyKind`), err.message);
    assert.ok(err.message.includes('(not the packspan addon)'), err.message);
    return true;
  });
});

test('each ES module entry gives the exports as named exports and the exports object as the default, as require does', async () => {
  const entries = [['packspan', '../../index.mjs', packspan], ['packspan/edit', '../../edit.mjs', require('packspan/edit')]];
  for (const [name, file, required] of entries) {
    for (const from of [name, file]) {
      const namespace = await import(from);
      assert.deepEqual(Object.keys(namespace).sort(), [...Object.keys(required), 'default'].sort(), from);
      assert.equal(namespace.default, required, from);
      for (const key of Object.keys(required)) assert.equal(namespace[key], required[key], `${from} ${key}`);
    }
  }
  assert.equal(require('packspan'), packspan);
});
