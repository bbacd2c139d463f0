'use strict';
// The changes that the edits make, planned from one pass of the native
// lookup over the input: byte ranges of the input and what replaces each.

const { isProxy } = require('node:util').types;

const native = require('./native.js');
const { editError, pathText, append } = require('./edits.js');
const { memberLayout, placedValue } = require('./layout.js');

const { apply } = Reflect;
const { isArray } = Array;
const stringify = JSON.stringify;

// Where each number of native.locate's answer lies: a header, then per
// path, per object and per delete cut a record of numbers (see
// src/module/edit/entry.cpp).
const { layout } = native;
const NONE = layout.none;
const [H_OBJECTS, H_CUTS, HEADER_FIELDS] = [layout.header.objects, layout.header.cuts, layout.header.size];
const { status: P_STATUS, nameStart: P_NAME, valueStart: P_VALUE_START, valueEnd: P_VALUE_END, parent: P_PARENT,
  ancestor: P_ANCESTOR, twin: P_TWIN, size: PATH_FIELDS } = layout.path;
const { ParentNotFound: PARENT_NOT_FOUND, Found: FOUND } = layout.status;
const { brace: O_BRACE, close: O_CLOSE, count: O_COUNT, lastNameStart: O_LAST_NAME,
  lastValueStart: O_LAST_VALUE_START, lastValueEnd: O_LAST_VALUE_END, holderNameStart: O_HOLDER, depth: O_DEPTH,
  size: OBJECT_FIELDS } = layout.object;
const { start: C_START, end: C_END, object: C_OBJECT, members: C_MEMBERS, size: CUT_FIELDS } = layout.cut;

// native.locate for the paths of `list`, those of deletes marked. When
// every path is an array of strings (as copyPath makes them), the keys go
// as one string, and their lengths and the delete marks as one
// Uint32Array: two conversions in all instead of several a key. Anything
// else goes as it is, for the native conversion's own checks and messages.
function locate(json, list) {
  const n = list.length;
  let keyCount = 0;
  for (let i = 0; i < n; i++) {
    const keys = list[i].keys;
    if (!isArray(keys) || isProxy(keys)) return locateEach(json, list);
    for (let k = 0; k < keys.length; k++) {
      if (typeof keys[k] !== 'string') return locateEach(json, list);
    }
    keyCount += keys.length;
  }
  const counts = new Uint32Array(1 + n + keyCount + n);
  counts[0] = n;
  let joined = '';
  let at = 1 + n;
  for (let i = 0; i < n; i++) {
    const keys = list[i].keys;
    counts[1 + i] = keys.length;
    for (let k = 0; k < keys.length; k++) {
      counts[at++] = keys[k].length;
      joined += keys[k];
    }
  }
  for (let i = 0; i < n; i++) counts[at++] = list[i].kind === 'delete' ? 1 : 0;
  return native.locate(json, joined, counts);
}

function locateEach(json, list) {
  const paths = [];
  const deletes = new Uint8Array(list.length);
  for (let i = 0; i < list.length; i++) {
    append(paths, list[i].keys);
    if (list[i].kind === 'delete') deletes[i] = 1;
  }
  return native.locate(json, paths, deletes);
}

// The changes to make: [start, end, pieces] (pieces: strings and byte
// arrays), against the input, not overlapping. Null when a set has no
// object to go in and `missing` is 'null'.
function plan(json, list, missing) {
  const found = locate(json, list);
  const at = (i, field) => found[HEADER_FIELDS + i * PATH_FIELDS + field];
  const objectBase = HEADER_FIELDS + list.length * PATH_FIELDS;
  const obj = (o, field) => found[objectBase + o * OBJECT_FIELDS + field];
  const cutBase = objectBase + found[H_OBJECTS] * OBJECT_FIELDS;
  const cuts = found[H_CUTS];

  const changes = [];
  const adds = new Map(); // object -> [path]
  let changed = false;
  for (let i = 0; i < list.length; i++) {
    const { kind, keys } = list[i];
    const twin = at(i, P_TWIN);
    const ancestor = at(i, P_ANCESTOR);
    const other = twin !== NONE ? twin : ancestor;
    if (other !== NONE) {
      // Deleting a member twice, or a member inside one being deleted,
      // deletes it once; anything else gives two answers for one place.
      if (kind === 'delete' && list[other].kind === 'delete') continue;
      const what = twin !== NONE ? 'the same property' : `a property inside ${pathText(list[other].keys)}`;
      throw editError(`Contradictory edits: edit ${other} ${list[other].kind === 'set' ? 'sets' : 'deletes'} ` +
        `${pathText(list[other].keys)} and edit ${i} ${kind === 'set' ? 'sets' : 'deletes'} ${what}`,
      { edit: i, other, path: keys });
    }
    // A delete's cut comes with the lookup (below).
    if (kind === 'delete') continue;
    const status = at(i, P_STATUS);
    if (status === FOUND) {
      const depth = obj(at(i, P_PARENT), O_DEPTH) + 1;
      const layout = memberLayout(json, at(i, P_NAME), at(i, P_VALUE_START), depth);
      append(changes, [at(i, P_VALUE_START), at(i, P_VALUE_END), [placedValue(list[i].text, layout, layout.indent)]]);
    } else if (status === PARENT_NOT_FOUND) {
      if (missing === 'null') return null;
      throw editError(`Cannot set ${pathText(keys)}: there is no object at ${pathText(parentPath(keys))}`,
        { edit: i, path: keys });
    } else {
      push(adds, at(i, P_PARENT), i);
    }
    changed = true;
  }

  // The deletes: the bytes that each cuts, worked out on the native side
  // (src/json/delete_position.cpp), one cut for each run of neighbours.
  const kept = new Map(); // object -> members left after the deletes
  for (let c = 0; c < cuts; c++) {
    const cut = cutBase + c * CUT_FIELDS;
    const o = found[cut + C_OBJECT];
    append(changes, [found[cut + C_START], found[cut + C_END], []]);
    kept.set(o, (kept.has(o) ? kept.get(o) : obj(o, O_COUNT)) - found[cut + C_MEMBERS]);
  }
  if (cuts > 0) changed = true;
  if (!changed && missing === 'null') return null;

  for (const [o, members] of adds) {
    const left = kept.has(o) ? kept.get(o) : obj(o, O_COUNT);
    const depth = obj(o, O_DEPTH) + 1;
    const key = (i) => stringify(list[i].keys[list[i].keys.length - 1]);
    if (obj(o, O_COUNT) > 0) {
      // After the last member, laid out as it is; every member after the
      // first kept or added one needs its comma.
      const layout = memberLayout(json, obj(o, O_LAST_NAME), obj(o, O_LAST_VALUE_START), depth);
      // A lone member on the brace's line shows no separator: a space
      // after a comma where there is one after the colon, as in
      // {"a": 1, "b": 2}.
      if (obj(o, O_COUNT) === 1 && layout.indent === null && layout.before === '' && layout.colon.endsWith(' ')) {
        layout.before = ' ';
      }
      const pieces = [];
      for (let m = 0; m < members.length; m++) {
        const i = members[m];
        addPiece(pieces, (m > 0 || left > 0 ? ',' : '') + layout.before + key(i) + layout.colon);
        addPiece(pieces, placedValue(list[i].text, layout, layout.indent));
      }
      const end = obj(o, O_LAST_VALUE_END);
      append(changes, [end, end, pieces]);
      continue;
    }
    // An empty object: laid out as the member that holds it, one level in,
    // when that member has a line of its own; else compact.
    const brace = obj(o, O_BRACE);
    const holder = obj(o, O_HOLDER);
    const outer = holder === NONE ? null : memberLayout(json, holder, brace, depth - 1);
    const pieces = [];
    if (outer !== null && outer.unit !== null) {
      const indent = outer.indent + outer.unit;
      for (let m = 0; m < members.length; m++) {
        const i = members[m];
        addPiece(pieces, (m > 0 ? ',' : '') + outer.newline + indent + key(i) + outer.colon);
        addPiece(pieces, placedValue(list[i].text, outer, indent));
      }
      addPiece(pieces, outer.newline + outer.indent);
      append(changes, [brace + 1, obj(o, O_CLOSE), pieces]);
    } else {
      const colon = outer === null ? ':' : outer.colon;
      for (let m = 0; m < members.length; m++) {
        addPiece(pieces, (m > 0 ? ',' : '') + key(members[m]) + colon);
        addPiece(pieces, list[members[m]].text);
      }
      append(changes, [brace + 1, brace + 1, pieces]);
    }
  }
  return changes;
}

// Appends a text to the pieces of one insertion, joined to the last one
// when both are strings: fewer, longer writes.
function addPiece(pieces, piece) {
  const last = pieces.length - 1;
  if (typeof piece === 'string' && last >= 0 && typeof pieces[last] === 'string') pieces[last] += piece;
  else append(pieces, piece);
}

function push(map, key, value) {
  const list = map.get(key);
  if (list === undefined) {
    map.set(key, [value]);
  } else {
    append(list, value);
  }
}

// The keys but the last, as a new list.
function parentPath(keys) {
  const out = [];
  for (let k = 0; k < keys.length - 1; k++) append(out, keys[k]);
  return out;
}

module.exports = { plan };
