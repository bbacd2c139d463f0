'use strict';
// packspan/edit reads where the numbers of the native lookup lie from the
// edit addon's `layout`, once, and refuses to load when a field it uses is
// not there.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const { load } = require('../../lib/load.js');

const addon = load('packspan_edit');
const editDir = path.join(__dirname, '..', '..', 'lib', 'edit');
// The file that load() took it from (a build, a prebuilt, or PACKSPAN_ADDON's).
const addonFile = Object.keys(require.cache).find((k) => require.cache[k].exports === addon);

// lib/edit loaded afresh over an addon whose exports are `exports`.
function loadOver(exports) {
  const saved = require.cache[addonFile];
  const ours = Object.keys(require.cache).filter((k) => k.startsWith(editDir + path.sep));
  for (const k of ours) delete require.cache[k];
  require.cache[addonFile] = { id: addonFile, filename: addonFile, loaded: true, exports };
  try {
    return require(editDir);
  } finally {
    for (const k of Object.keys(require.cache).filter((key) => key.startsWith(editDir + path.sep))) {
      delete require.cache[k];
    }
    if (saved) require.cache[addonFile] = saved;
    else delete require.cache[addonFile];
  }
}

const copy = (value) => JSON.parse(JSON.stringify(value));

test('the addon names every field the JavaScript reads', () => {
  const { layout } = addon;
  assert.deepEqual(Object.keys(layout), ['none', 'header', 'path', 'object', 'cut', 'status']);
  for (const record of ['header', 'path', 'object', 'cut']) {
    const offsets = Object.values(layout[record].fields).sort((a, b) => a - b);
    assert.deepEqual(offsets, [...Array(layout[record].size).keys()], record);
  }
  const edit = loadOver(addon);
  assert.equal(Buffer.from(edit.deleteProperty(Buffer.from('{"a":1,"b":2}'), ['a'])).toString(), '{"b":2}');
});

test('a missing or misplaced field is an Error at require time', () => {
  const broken = [
    ['no layout', () => undefined],
    ['path.twin', (l) => { delete l.path.fields.twin; return l; }],
    ['object.depth', (l) => { l.object.fields.depth = l.object.size; return l; }],
    ['cut.members', (l) => { delete l.cut.fields.members; return l; }],
    ['header.size', (l) => { l.header.size = 0; return l; }],
    ['status.Found', (l) => { delete l.status.Found; return l; }],
    ['none', (l) => { l.none = -1; return l; }],
  ];
  for (const [what, change] of broken) {
    const layout = change(copy(addon.layout));
    assert.throws(() => loadOver({ ...addon, layout }), (err) => err instanceof Error &&
      /^packspan\/edit: the addon packspan_edit does not give where/.test(err.message) &&
      (what === 'no layout' || err.message.includes(what)), what);
  }
});

test('an inherited field does not count', () => {
  const layout = copy(addon.layout);
  const fields = layout.path.fields;
  delete fields.status;
  layout.path.fields = Object.assign(Object.create({ status: 0 }), fields);
  assert.throws(() => loadOver({ ...addon, layout }), /path\.status/);
});
