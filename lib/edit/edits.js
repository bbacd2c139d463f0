'use strict';
// The edits as the caller gives them, read once into records, and the
// errors of this module.

const { isProxy, isUint8Array, isSharedArrayBuffer, isBoxedPrimitive, isBigIntObject, isBooleanObject } =
  require('node:util').types;

const native = require('./native.js');

// What is used from the host, taken once: code run during a call (a toJSON,
// a getter) cannot change it, and the caller's objects are never asked for
// a method.
const { hasOwn, defineProperty, getPrototypeOf, keys: ownKeys, getOwnPropertyDescriptor } = Object;
const { apply } = Reflect;
const { isArray } = Array;
const { isView } = ArrayBuffer;
const stringify = JSON.stringify;
const bufferFrom = Buffer.from;
const typedArray = getPrototypeOf(Uint8Array.prototype);
const subarray = typedArray.subarray;
const bufferOf = getOwnPropertyDescriptor(typedArray, 'buffer').get;
const lengthOf = getOwnPropertyDescriptor(typedArray, 'length').get;
const setBytes = typedArray.set;
const allocUnsafe = Buffer.allocUnsafe;
const typeErrorPrototype = TypeError.prototype;
const isTypeError = (err) => err !== null && typeof err === 'object' && !isProxy(err) && getPrototypeOf(err) === typeErrorPrototype;
const isRawJSON = typeof JSON.isRawJSON === 'function' ? JSON.isRawJSON : () => false;

// Appends `value` to the module's own array `list`. Where no prototype
// has an element at that index (`in` asks the whole chain, and no code runs
// between it and the write), assignment defines an own element, as fast as
// ever; where one has (a read-only or setter element on Array.prototype or
// Object.prototype, which would refuse or swallow an assignment), the
// element is defined instead.
function append(list, value) {
  const i = list.length;
  if (i in list) defineOwn(list, i, value);
  else list[i] = value;
}

// The input as one read of its bytes: a Uint8Array over shared memory,
// which another thread may rewrite while the positions are found and the
// bytes copied, is copied first, and the copy is both looked up and
// spliced. The checks read internal slots (the typed array's kind and
// buffer, the buffer's kind), which a caller's object cannot fake.
function unshared(json) {
  if (!isUint8Array(json) || !isSharedArrayBuffer(apply(bufferOf, json, []))) return json;
  const copy = allocUnsafe(apply(lengthOf, json, []));
  apply(setBytes, copy, [json]);
  return copy;
}

// Defines an own data property, as assignment would make it, without
// asking the prototype chain (of the object or of the descriptor).
function defineOwn(object, key, value) {
  defineProperty(object, key, { __proto__: null, value, writable: true, enumerable: true, configurable: true });
}

// An Error of this module, its properties defined (not assigned).
function editError(message, props) {
  const err = new Error(message);
  defineOwn(err, 'code', 'InvalidArg');
  if (props && hasOwn(props, 'edit')) defineOwn(err, 'edit', props.edit);
  if (props && hasOwn(props, 'other')) defineOwn(err, 'other', props.other);
  if (props && hasOwn(props, 'path')) defineOwn(err, 'path', props.path);
  return err;
}

const pathText = (keys) => stringify(keys);

// A fresh array of the path's elements, each read once, so that the keys
// looked up are the keys written. The copy ends at the first element that
// is not a string, where the native conversion stops with its error (as
// getIn does): a sparse path of any length costs one read. Paths of up to
// three keys, the common ones, are copied into array literals, whose
// elements are own from the start; longer ones appended to. Anything but a
// plain array goes as it is, for the native conversion to reject with its
// own message.
function copyPath(paths) {
  if (!isArray(paths) || isProxy(paths)) return paths;
  const n = paths.length;
  if (n === 0) return [];
  const k0 = paths[0];
  if (n === 1 || typeof k0 !== 'string') return [k0];
  const k1 = paths[1];
  if (n === 2 || typeof k1 !== 'string') return [k0, k1];
  const k2 = paths[2];
  if (n === 3 || typeof k2 !== 'string') return [k0, k1, k2];
  const keys = [k0, k1, k2];
  for (let i = 3; i < n; i++) {
    const key = paths[i];
    append(keys, key);
    if (typeof key !== 'string') break;
  }
  return keys;
}

// The edits as records: { kind, keys, text } with `text` the value's JSON
// (a string) or its checked raw bytes (a Uint8Array), for a set.
function readEdits(edits) {
  if (!isArray(edits)) throw editError('edits must be an array of { set, value }, { set, json } or { delete }');
  const n = edits.length;
  const list = [];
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
      append(list, { kind: 'delete', keys: copyPath(edit.delete), text: null, raw: false });
      continue;
    }
    const hasValue = hasOwn(edit, 'value');
    if (hasValue === hasOwn(edit, 'json')) {
      throw editError(`edit ${i} must have either \`value\` or \`json\``, { edit: i });
    }
    const keys = copyPath(edit.set);
    append(list, { kind: 'set', keys, text: hasValue ? valueText(edit.value, i, null) : edit.json, raw: !hasValue });
  }
  rawTexts(list);
  return list;
}

// The JSON text of `value`, the value of the edit at `index`; `name`, when
// given, names the call in messages in place of the edit.
function valueText(value, index, name) {
  let text;
  try {
    text = stringify(value);
  } catch (err) {
    throw valueError(err, value, index, name);
  }
  if (typeof text !== 'string') {
    throw editError(`${name ?? `edit ${index}`}: the value has no JSON form (undefined, a function or a symbol)`, { edit: index });
  }
  return text;
}

// What JSON.stringify threw for `value`: an InvalidArg error when it
// refused the value itself, else the caller's own exception as it is.
function valueError(err, value, index, name) {
  const refused = isTypeError(err) ? refusedByStringify(value) : null;
  if (refused === null) return err;
  return editError(`${name ?? `edit ${index}`}: the value has no JSON form (it holds ${refused})`, { edit: index });
}

// Raw JSON texts (strings or Uint8Arrays), each checked to be exactly one
// JSON value, all in one call: each becomes the bytes of its value,
// whitespace around it left out.
function rawTexts(list) {
  let texts = null;
  let edits = null;
  for (let i = 0; i < list.length; i++) {
    if (!list[i].raw) continue;
    if (texts === null) {
      texts = [];
      edits = [];
    }
    const json = list[i].text;
    if (typeof json !== 'string' && !isView(json)) {
      throw editError(`edit ${i}: \`json\` must be a string or a Uint8Array of JSON text`, { edit: i });
    }
    append(texts, typeof json === 'string' ? bufferFrom(json, 'utf8') : json);
    append(edits, i);
  }
  if (texts === null) return;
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

// Whether JSON.stringify(value) refuses `value` itself (a BigInt or a
// cycle), as against a TypeError thrown by the caller's code that it ran.
// Asked only once stringify has thrown a TypeError, so plain values pay
// nothing. It walks the value in stringify's order without running any
// code of the caller's (descriptors, not reads; no proxy is entered) and
// answers yes only when it meets a BigInt or a cycle before any place
// where stringify would have run the caller's code: a getter, a toJSON, a
// proxy, a boxed number or string (converted by their valueOf). Up to that
// place no code of the caller's ran, so the value is as stringify saw it
// and the TypeError is stringify's own. Where caller code could have run
// first, the error goes on as it was thrown.
// Gives what stringify refused ('a BigInt', 'a cycle'), else null.
function refusedByStringify(value) {
  let found;
  try {
    found = walk(value, []);
  } catch {
    return null; // too deep to walk here: left as thrown
  }
  return found === HOOK ? null : found;
}

const HOOK = 'hook'; const FINE = null;

// The data value that a read of `key` gives, looked up by descriptors;
// HOOK where reading could run code.
function dataOf(object, key) {
  for (let o = object; o !== null; o = getPrototypeOf(o)) {
    if (isProxy(o)) return HOOKED;
    const desc = getOwnPropertyDescriptor(o, key);
    if (desc !== undefined) return hasOwn(desc, 'value') ? desc.value : HOOKED;
  }
  return undefined;
}
const HOOKED = { __proto__: null };

function walk(value, ancestors) {
  if (typeof value === 'bigint') {
    const toJSON = dataOf(getPrototypeOf(Object(value)), 'toJSON');
    return toJSON === HOOKED || typeof toJSON === 'function' ? HOOK : 'a BigInt';
  }
  if (value === null || typeof value !== 'object') return FINE; // functions and symbols are left out
  if (isProxy(value)) return HOOK;
  const toJSON = dataOf(value, 'toJSON');
  if (toJSON === HOOKED || typeof toJSON === 'function') return HOOK;
  if (isBoxedPrimitive(value)) {
    if (isBigIntObject(value)) return 'a BigInt';
    return isBooleanObject(value) ? FINE : HOOK;
  }
  if (isRawJSON(value)) return FINE;
  for (let i = 0; i < ancestors.length; i++) if (ancestors[i] === value) return 'a cycle';
  append(ancestors, value);
  const names = isArray(value) ? null : ownKeys(value);
  const n = names === null ? value.length : names.length;
  for (let i = 0; i < n; i++) {
    let child;
    if (names === null) {
      child = dataOf(value, i);
    } else {
      const desc = getOwnPropertyDescriptor(value, names[i]);
      child = desc === undefined ? undefined : hasOwn(desc, 'value') ? desc.value : HOOKED;
    }
    if (child === HOOKED) return HOOK;
    const found = walk(child, ancestors);
    if (found !== FINE) return found;
  }
  ancestors.length--;
  return FINE;
}

module.exports = { editError, pathText, copyPath, readEdits, valueText, append, unshared };
