'use strict';
// The edit helpers' addon (build/packspan_edit.node, src/module/edit/): the
// lookups that packspan/edit splices by, and where each number of
// native.locate's answer lies, by name, read once from the addon's `layout`
// so that the two sides cannot disagree on it.

const addon = require('../load.js').load('packspan_edit');

const { hasOwn } = Object;

// The fields of each record that this side reads, and the statuses.
const USED = {
  header: ['objects', 'cuts'],
  path: ['status', 'nameStart', 'valueStart', 'valueEnd', 'parent', 'ancestor', 'twin'],
  object: ['brace', 'close', 'count', 'lastNameStart', 'lastValueStart', 'lastValueEnd', 'holderNameStart', 'depth'],
  cut: ['start', 'end', 'object', 'members'],
};
const STATUSES = ['ParentNotFound', 'Found'];

const isNumber = (value) => Number.isInteger(value) && value >= 0 && value <= 0xFFFFFFFF;
const own = (object, key) => (object !== null && typeof object === 'object' && hasOwn(object, key) ? object[key] : undefined);

// { none, header, path, object, cut, status }: each record { size, ...its
// fields' offsets }, `status` the values by name. Throws when the addon
// lays out less than is used here (another version's build).
function layoutOf(exports) {
  const layout = own(exports, 'layout');
  const missing = [];
  const out = { none: own(layout, 'none'), status: {} };
  if (!isNumber(out.none)) missing.push('none');
  for (const [record, fields] of Object.entries(USED)) {
    const given = own(layout, record);
    const size = own(given, 'size');
    const offsets = own(given, 'fields');
    if (!isNumber(size) || size === 0) missing.push(`${record}.size`);
    out[record] = { size };
    for (const field of fields) {
      const offset = own(offsets, field);
      if (!isNumber(offset) || !(offset < size)) missing.push(`${record}.${field}`);
      out[record][field] = offset;
    }
  }
  for (const name of STATUSES) {
    const value = own(own(layout, 'status'), name);
    if (!isNumber(value)) missing.push(`status.${name}`);
    out.status[name] = value;
  }
  if (missing.length) {
    throw new Error(`packspan/edit: the addon packspan_edit does not give where ${missing.join(', ')} lie in ` +
      'its lookup\'s numbers (a build of another version of packspan?)');
  }
  return out;
}

module.exports = { locate: addon.locate, valueSpan: addon.valueSpan, valueSpans: addon.valueSpans, layout: layoutOf(addon) };
