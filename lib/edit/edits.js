'use strict';
// The edits as the caller gives them, read once into records, and the
// errors of this module.

const { isProxy } = require('node:util').types;

const native = require('./native.js');

// What is used from the host, taken once: code run during a call (a toJSON,
// a getter) cannot change it, and the caller's objects are never asked for
// a method.
const { hasOwn, defineProperty, getPrototypeOf } = Object;
const { apply } = Reflect;
const { isArray } = Array;
const { isView } = ArrayBuffer;
const stringify = JSON.stringify;
const bufferFrom = Buffer.from;
const subarray = getPrototypeOf(Uint8Array.prototype).subarray;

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

module.exports = { editError, pathText, copyPath, readEdits, valueText };
