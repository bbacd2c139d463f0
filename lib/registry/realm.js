'use strict';
// Lookups made as npm-pick-manifest makes them in the values that JSON.parse
// gives (`distTags[tag]`, `time[version]`, `restricted[version]`), with what
// those values inherit taken from a realm of their own: its Object.prototype,
// Array.prototype and String.prototype are as the engine made them, whatever
// code in this one has put on ours or taken off. A value parsed here and
// read here answers as the same value would in a process whose prototypes
// nobody touched: an own member, else an inherited one (`constructor`,
// `toString`, `__proto__`, `length` of a string...), else undefined.

const { runInNewContext } = require('node:vm');

const realm = runInNewContext(`'use strict';
({
  parse: JSON.parse,
  // value[key], the key converted as property access converts it.
  get: (value, key) => value[key],
  // The property key that value[key] would look up.
  key: (key) => (typeof key === 'symbol' ? key : String(key)),
  // An empty object, for a missing one ("|| {}").
  empty: Object.freeze({}),
  // The lines of a text, as an array of this realm (for reading only).
  lines: (text) => text.split('\\n'),
})`);

module.exports = realm;
