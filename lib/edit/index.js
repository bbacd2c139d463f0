'use strict';
// packspan/edit: set and delete properties of a JSON text held in bytes,
// giving a new Buffer and leaving the input as it was. The positions of all
// the edits come from one pass of the native lookup over the input; the new
// text is written once, into one buffer of its final size, from the input's
// own bytes and the inserted texts.

const { isProxy } = require('node:util').types;

const native = require('../load.js').load('packspan_edit');

// What is used from the host, taken once: code run during a call (a toJSON,
// a getter) cannot change it, and the caller's objects are never asked for
// a method.
const { hasOwn, defineProperty, getPrototypeOf, getOwnPropertyDescriptor } = Object;
const { apply } = Reflect;
const { isArray } = Array;
const { isView } = ArrayBuffer;
const stringify = JSON.stringify;
const allocUnsafe = Buffer.allocUnsafe;
const bufferFrom = Buffer.from;
const byteLength = Buffer.byteLength;
const utf8Write = Buffer.prototype.utf8Write;
const typedArray = getPrototypeOf(Uint8Array.prototype);
const setBytes = typedArray.set;
const subarray = typedArray.subarray;
const lengthOf = getOwnPropertyDescriptor(typedArray, 'length').get;
const repeat = String.prototype.repeat;
const lastIndexOf = String.prototype.lastIndexOf;
const sortArray = Array.prototype.sort;
const latin1 = new TextDecoder('latin1');
const decode = TextDecoder.prototype.decode;

const NONE = 0xFFFFFFFF;
// The layout of the numbers that native.locate gives: per path, then per
// object (see src/module/edit/entry.cpp).
const PATH_FIELDS = 10;
const [P_STATUS, P_NAME, P_VALUE_START, P_VALUE_END, P_INDEX, P_PREVIOUS_END, P_COMMA, P_PARENT, P_ANCESTOR, P_TWIN] =
  [0, 1, 2, 3, 4, 5, 6, 7, 8, 9];
const [PARENT_NOT_FOUND, FOUND] = [0, 2];
const OBJECT_FIELDS = 8;
const [O_BRACE, O_CLOSE, O_COUNT, O_LAST_NAME, O_LAST_VALUE_START, O_LAST_VALUE_END, O_HOLDER, O_DEPTH] =
  [0, 1, 2, 3, 4, 5, 6, 7];

const SPACE = 0x20; const TAB = 0x09; const LF = 0x0A; const CR = 0x0D; const COLON = 0x3A;
const isSpace = (b) => b === SPACE || b === LF || b === TAB || b === CR;

// Defines an own data property, as assignment would make it, without
// asking the prototype chain (of the object or of the descriptor).
function defineOwn(object, key, value) {
  defineProperty(object, key, { __proto__: null, value, writable: true, enumerable: true, configurable: true });
}

// An Error of this module, its properties defined (not assigned).
function editError(message, props) {
  const err = new Error(message);
  defineOwn(err, 'code', 'InvalidArg');
  for (const key of ['edit', 'other', 'path']) {
    if (props && hasOwn(props, key)) defineOwn(err, key, props[key]);
  }
  return err;
}

const pathText = (keys) => stringify(keys);

// A fresh array of the path's elements, each read once, so that the keys
// looked up are the keys written. Anything but a plain array goes as it is,
// for the native conversion to reject with its own message.
function copyPath(paths) {
  if (!isArray(paths) || isProxy(paths)) return paths;
  const n = paths.length;
  const keys = new Array(n);
  for (let i = 0; i < n; i++) keys[i] = paths[i];
  return keys;
}

// The edits as records: { kind, keys, text } with `text` the value's JSON
// (a string) or its checked raw bytes (a Uint8Array), for a set.
function readEdits(edits) {
  if (!isArray(edits)) throw editError('edits must be an array of { set, value }, { set, json } or { delete }');
  const n = edits.length;
  const list = new Array(n);
  // The JavaScript values first: JSON.stringify may run the caller's code,
  // which must not run once raw texts are checked.
  for (let i = 0; i < n; i++) {
    const edit = edits[i];
    if (edit === null || typeof edit !== 'object') {
      throw editError(`edit ${i} is not an object`, { edit: i });
    }
    const isSet = hasOwn(edit, 'set');
    if (isSet === hasOwn(edit, 'delete')) {
      throw editError(`edit ${i} must have either \`set\` or \`delete\``, { edit: i });
    }
    if (!isSet) {
      list[i] = { kind: 'delete', keys: copyPath(edit.delete), text: null, raw: false };
      continue;
    }
    const hasValue = hasOwn(edit, 'value');
    if (hasValue === hasOwn(edit, 'json')) {
      throw editError(`edit ${i} must have either \`value\` or \`json\``, { edit: i });
    }
    const keys = copyPath(edit.set);
    list[i] = { kind: 'set', keys, text: hasValue ? valueText(edit.value, `edit ${i}`, { edit: i }) : edit.json, raw: !hasValue };
  }
  rawTexts(list);
  return list;
}

function valueText(value, what, props) {
  const text = stringify(value);
  if (typeof text !== 'string') {
    throw editError(`${what}: the value has no JSON form (undefined, a function or a symbol)`, props);
  }
  return text;
}

// Raw JSON texts (strings or Uint8Arrays), each checked to be exactly one
// JSON value, all in one call: each becomes the bytes of its value,
// whitespace around it left out.
function rawTexts(list) {
  const texts = [];
  const edits = [];
  for (let i = 0; i < list.length; i++) {
    if (!list[i].raw) continue;
    const json = list[i].text;
    if (typeof json !== 'string' && !isView(json)) {
      throw editError(`edit ${i}: \`json\` must be a string or a Uint8Array of JSON text`, { edit: i });
    }
    texts[texts.length] = typeof json === 'string' ? bufferFrom(json, 'utf8') : json;
    edits[edits.length] = i;
  }
  if (texts.length === 0) return;
  let spans;
  try {
    spans = native.valueSpans(texts);
  } catch (err) {
    // Which text it was: the first that fails on its own.
    for (let t = 0; t < texts.length; t++) {
      try {
        native.valueSpan(texts[t]);
      } catch (its) {
        if (typeof its === 'object' && its !== null && hasOwn(its, 'code')) defineOwn(its, 'edit', edits[t]);
        throw its;
      }
    }
    throw err;
  }
  for (let t = 0; t < texts.length; t++) {
    list[edits[t]].text = apply(subarray, texts[t], [spans[2 * t], spans[2 * t + 1]]);
  }
}

// `text` (compact JSON, as JSON.stringify writes it) laid out one member or
// element a line, `unit` a level, each line break written as `lineStart`
// (the break and the indent of the first line): what JSON.stringify(value,
// null, unit) gives, placed at an indent.
function indentJson(text, unit, lineStart) {
  let out = '';
  let depth = 0;
  let from = 0;
  const n = text.length;
  const line = () => lineStart + apply(repeat, unit, [depth]);
  for (let i = 0; i < n; i++) {
    const c = text.charCodeAt(i);
    if (c === 0x22) { // a string: on to its closing quote
      for (i++; i < n; i++) {
        const d = text.charCodeAt(i);
        if (d === 0x5C) i++;
        else if (d === 0x22) break;
      }
      continue;
    }
    if (c === 0x7B || c === 0x5B) { // { [
      const next = text.charCodeAt(i + 1);
      if (next === c + 2) { i++; continue; } // {} and [] stay as they are
      depth++;
      out += text.slice(from, i + 1) + line();
    } else if (c === 0x7D || c === 0x5D) { // } ]
      depth--;
      out += text.slice(from, i) + line() + text[i];
    } else if (c === 0x2C) { // ,
      out += text.slice(from, i + 1) + line();
    } else if (c === COLON) {
      out += text.slice(from, i + 1) + ' ';
    } else {
      continue;
    }
    from = i + 1;
  }
  return out + text.slice(from);
}

// How the members of an object are laid out, read from one of them: the
// whitespace before its name, from its name's end to its value, and when it
// stands on a line of its own at `depth` units, its indent, the unit and the
// line break ("\n" or "\r\n").
function memberLayout(json, nameStart, valueStart, depth) {
  let s = nameStart;
  while (s > 0 && isSpace(json[s - 1])) s--;
  const before = apply(decode, latin1, [apply(subarray, json, [s, nameStart])]);
  let c = valueStart;
  while (c > 0 && isSpace(json[c - 1])) c--;
  if (json[c - 1] === COLON) c--;
  while (c > 0 && isSpace(json[c - 1])) c--;
  const colon = apply(decode, latin1, [apply(subarray, json, [c, valueStart])]);
  const lineAt = apply(lastIndexOf, before, ['\n']);
  const indent = lineAt < 0 ? null : before.slice(lineAt + 1);
  const newline = lineAt > 0 && before[lineAt - 1] === '\r' ? '\r\n' : '\n';
  return { before, colon, indent, newline, unit: indent === null ? null : indentUnit(indent, depth) };
}

// The unit that `indent` repeats `depth` times, if it does.
function indentUnit(indent, depth) {
  if (depth < 1 || indent.length === 0 || indent.length % depth !== 0) return null;
  const unit = indent.slice(0, indent.length / depth);
  return apply(repeat, unit, [depth]) === indent ? unit : null;
}

// The text of a set's value where it goes: a JavaScript value's JSON laid
// out at `indent` when the object is pretty-printed.
function placedValue(text, layout, indent) {
  return typeof text === 'string' && layout.unit !== null ? indentJson(text, layout.unit, layout.newline + indent) : text;
}

// native.locate for the paths of `list`. When every path is an array of
// strings (as copyPath makes them), the keys go as one string and their
// lengths: two conversions in all instead of several a key. Anything else
// goes as it is, for the native conversion's own checks and messages.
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
  const counts = new Uint32Array(1 + n + keyCount);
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
  return native.locate(json, joined, counts);
}

function locateEach(json, list) {
  const paths = new Array(list.length);
  for (let i = 0; i < list.length; i++) paths[i] = list[i].keys;
  return native.locate(json, paths);
}

// The changes to make: [start, end, pieces] (pieces: strings and byte
// arrays), against the input, not overlapping. Null when a set has no
// object to go in and `missing` is 'null'.
function plan(json, list, missing) {
  const found = locate(json, list);
  const at = (i, field) => found[i * PATH_FIELDS + field];
  const objectBase = list.length * PATH_FIELDS;
  const obj = (o, field) => found[objectBase + o * OBJECT_FIELDS + field];

  const changes = [];
  const deletes = new Map(); // object -> [path]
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
    const status = at(i, P_STATUS);
    if (kind === 'delete') {
      if (status !== FOUND) continue;
      push(deletes, at(i, P_PARENT), i);
    } else if (status === FOUND) {
      const depth = obj(at(i, P_PARENT), O_DEPTH) + 1;
      const layout = memberLayout(json, at(i, P_NAME), at(i, P_VALUE_START), depth);
      changes.push([at(i, P_VALUE_START), at(i, P_VALUE_END), [placedValue(list[i].text, layout, layout.indent)]]);
    } else if (status === PARENT_NOT_FOUND) {
      if (missing === 'null') return null;
      throw editError(`Cannot set ${pathText(keys)}: there is no object at ${pathText(keys.slice(0, -1))}`,
        { edit: i, path: keys });
    } else {
      push(adds, at(i, P_PARENT), i);
    }
    changed = true;
  }
  if (deletes.size) changed = true;
  if (!changed && missing === 'null') return null;

  const kept = new Map(); // object -> members left after the deletes
  for (const [o, members] of deletes) {
    apply(sortArray, members, [(a, b) => at(a, P_INDEX) - at(b, P_INDEX)]);
    const count = obj(o, O_COUNT);
    kept.set(o, count - members.length);
    // Each run of neighbours goes as one cut, so that the comma between two
    // of them is not taken twice: with the comma before it when a kept
    // member precedes it, else from the brace through the comma after it,
    // else (every member) from the brace to the last value's end.
    for (let r = 0; r < members.length;) {
      let e = r;
      while (e + 1 < members.length && at(members[e + 1], P_INDEX) === at(members[e], P_INDEX) + 1) e++;
      const first = members[r];
      const last = members[e];
      if (at(first, P_INDEX) > 0) {
        changes.push([at(first, P_PREVIOUS_END), at(last, P_VALUE_END), []]);
      } else if (at(last, P_INDEX) + 1 < count) {
        changes.push([obj(o, O_BRACE) + 1, at(last, P_COMMA) + 1, []]);
      } else {
        changes.push([obj(o, O_BRACE) + 1, at(last, P_VALUE_END), []]);
      }
      r = e + 1;
    }
  }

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
      changes.push([end, end, pieces]);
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
      changes.push([brace + 1, obj(o, O_CLOSE), pieces]);
    } else {
      const colon = outer === null ? ':' : outer.colon;
      for (let m = 0; m < members.length; m++) {
        addPiece(pieces, (m > 0 ? ',' : '') + key(members[m]) + colon);
        addPiece(pieces, list[members[m]].text);
      }
      changes.push([brace + 1, brace + 1, pieces]);
    }
  }
  return changes;
}

// Appends a text to the pieces of one insertion, joined to the last one
// when both are strings: fewer, longer writes.
function addPiece(pieces, piece) {
  const last = pieces.length - 1;
  if (typeof piece === 'string' && last >= 0 && typeof pieces[last] === 'string') pieces[last] += piece;
  else pieces[pieces.length] = piece;
}

function push(map, key, value) {
  const list = map.get(key);
  if (list === undefined) map.set(key, [value]);
  else list.push(value);
}

// The new text: the input with `changes` made, written into one buffer of
// its final size.
function write(json, changes) {
  apply(sortArray, changes, [(a, b) => a[0] - b[0] || a[1] - b[1]]);
  const size = apply(lengthOf, json, []);
  let total = size;
  for (const change of changes) {
    total -= change[1] - change[0];
    const pieces = change[2];
    for (let p = 0; p < pieces.length; p++) {
      const piece = pieces[p];
      total += typeof piece === 'string' ? byteLength(piece, 'utf8') : apply(lengthOf, piece, []);
    }
  }
  const out = allocUnsafe(total);
  let from = 0;
  let to = 0;
  for (const [start, end, pieces] of changes) {
    if (start < from) throw new Error('packspan/edit: overlapping changes (a fault of this module)');
    apply(setBytes, out, [apply(subarray, json, [from, start]), to]);
    to += start - from;
    for (let p = 0; p < pieces.length; p++) {
      const piece = pieces[p];
      if (typeof piece === 'string') {
        to += apply(utf8Write, out, [piece, to]);
      } else {
        apply(setBytes, out, [piece, to]);
        to += apply(lengthOf, piece, []);
      }
    }
    from = end;
  }
  apply(setBytes, out, [apply(subarray, json, [from, size]), to]);
  to += size - from;
  if (to !== total) throw new Error('packspan/edit: the new text has another length than planned (a fault of this module)');
  return out;
}

/**
 * Applies set and delete edits to the JSON text `json` in one go.
 */
function applyEdits(json, edits) {
  const list = readEdits(edits);
  return write(json, plan(json, list, 'throw'));
}

/**
 * A new Buffer: `json` with the property at `paths` set to `value`; null
 * when the object that would hold it is missing.
 */
function setProperty(json, paths, value) {
  const keys = copyPath(paths);
  const list = [{ kind: 'set', keys, text: valueText(value, 'setProperty'), raw: false }];
  const changes = plan(json, list, 'null');
  return changes === null ? null : write(json, changes);
}

/**
 * A new Buffer: `json` without the property at `paths`; null when it has
 * no such property.
 */
function deleteProperty(json, paths) {
  const list = [{ kind: 'delete', keys: copyPath(paths), text: null, raw: false }];
  const changes = plan(json, list, 'null');
  return changes === null ? null : write(json, changes);
}

module.exports = { setProperty, deleteProperty, applyEdits };
