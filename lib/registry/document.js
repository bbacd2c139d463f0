'use strict';
// A package document as pickManifest and readManifest read it: the text,
// read once by the registry helper's addon (src/package/choice_index.h),
// which checks it as new Package does and gives, as spans of the text, the
// top-level members that a choice reads (the last of each name, as
// JSON.parse keeps it), every member of `versions` and of `time`, and, on
// request, a manifest's own `deprecated` and `engines`. Only the values that
// a choice reads are then parsed, each from its span.

const { isUint8Array, isSharedArrayBuffer } = require('node:util').types;

const { Package } = require('../native.js');
const { indexForChoice, readFacts } = require('../load.js').load('packspan_registry');
const realm = require('./realm.js');
const { append, ownMember } = require('./own.js');

const { getPrototypeOf, getOwnPropertyDescriptor, hasOwn, create, keys: objectKeys, entries: objectEntries } = Object;
const { apply } = Reflect;
const { parse, stringify } = JSON;
const typedArray = getPrototypeOf(Uint8Array.prototype);
const subarray = typedArray.subarray;
const setBytes = typedArray.set;
const bufferOf = getOwnPropertyDescriptor(typedArray, 'buffer').get;
const lengthOf = getOwnPropertyDescriptor(typedArray, 'length').get;
const { includes, lastIndexOf, charCodeAt } = String.prototype;
const allocUnsafe = Buffer.allocUnsafe;
const decoder = new TextDecoder();
const decodeBytes = TextDecoder.prototype.decode;

const OPEN = 0x7b; // {
const QUOTE = 0x22;
const BACKSLASH = '\\';
const LF = '\n';
// A key that is an array index, which JavaScript lists before the others.
const INDEX = /^(?:0|[1-9][0-9]*)$/;

// Where indexForChoice puts its numbers: the document's span, a span for
// each field (in the addon's order), the number of members of `versions`
// and of `time`, whether the keys of each list are plain (all different as
// written, none with an escape), then each member of `versions` (the spans of its key, its
// value, its `deprecated` and its `engines`), then each member of `time`
// (key and value); after the spans of each member, where its key starts
// in the joined keys. A span is two numbers; NONE stands for none.
const FIELDS = ['name', 'dist-tags', 'versions', 'time', 'stagedVersions', 'policyRestrictions'];
const FIELD_AT = create(null);
for (let f = 0; f < FIELDS.length; f++) FIELD_AT[FIELDS[f]] = 2 + 2 * f;
const VERSION_COUNT = 2 + 2 * FIELDS.length;
const TIME_COUNT = VERSION_COUNT + 1;
const PLAIN_VERSION_KEYS = TIME_COUNT + 1;
const PLAIN_TIME_KEYS = TIME_COUNT + 2;
const HEADER = TIME_COUNT + 3;
const PER_VERSION = 9;
const PER_TIME = 5;
const NONE = 0xFFFFFFFF;
// The member whose facts factsAt reads.
const ONE_SLOT = new Uint32Array(1);
// A key is looked for in the joined keys of a plain list this many times;
// then the list is indexed.
const KEY_SCANS = 8;

const view = (bytes, start, end) => apply(subarray, bytes, [start, end]);
const textOf = (bytes, start, end) => apply(decodeBytes, decoder, [view(bytes, start, end)]);

// The input as one read of its bytes: memory that another thread may
// rewrite (a SharedArrayBuffer) is copied first, and only the copy is read.
function unshared(json) {
  if (!isSharedArrayBuffer(apply(bufferOf, json, []))) return json;
  const copy = allocUnsafe(apply(lengthOf, json, []));
  apply(setBytes, copy, [json]);
  return copy;
}

// The members of an object, from the `count` raw key texts that `joined`
// holds, each ended by a line feed (member i's from keyAt(i), in UTF-16
// code units), as JSON.parse keeps them: `keys`, each once, in the order of
// its first occurrence, and slot(i), the member (of all, repeats included)
// whose value counts for keys[i], the last of its name. `plain` keys (all
// different as written, none with an escape) are their raw texts, one
// member each, and are split out of `joined` only when they are listed;
// others are decoded as JSON.parse decodes a name, where a backslash shows
// an escape.
class Members {
  constructor(joined, count, plain, keyAt) {
    this.joined = joined;
    this.count = count;
    this.keyAt = keyAt;
    this.list = null;
    this.slots = null;
    this.at = null; // keys[i] at at[keys[i]], once lookups ask for it
    this.lookups = 0;
    if (!plain) this.decode();
  }

  get keys() {
    if (this.list === null) this.list = realm.lines(this.joined);
    return this.list;
  }

  decode() {
    const raw = realm.lines(this.joined);
    const keys = [];
    const slots = [];
    const at = create(null);
    for (let i = 0; i < this.count; i++) {
      const key = apply(includes, raw[i], [BACKSLASH]) ? parse(`"${raw[i]}"`) : raw[i];
      const j = at[key];
      if (j === undefined) {
        at[key] = keys.length;
        append(keys, key);
        append(slots, i);
      } else {
        slots[j] = i;
      }
    }
    this.list = keys;
    this.slots = slots;
    this.count = keys.length;
    this.at = at;
  }

  // The member that counts for keys[i].
  slot(i) {
    return this.slots === null ? i : this.slots[i];
  }

  // The place of `key` (a string) in keys, or undefined. The first few
  // lookups search `joined`; after them the keys are indexed.
  find(key) {
    if (this.at === null) {
      if (++this.lookups <= KEY_SCANS) return this.search(key);
      const at = create(null);
      const { keys } = this;
      for (let i = 0; i < this.count; i++) at[keys[i]] = i;
      this.at = at;
    }
    return this.at[key];
  }

  // find for plain keys, without listing them: where `key` and a line feed
  // stand in `joined` after a line feed (or first), then which member's key
  // starts there. No plain key holds a line feed, and none stands twice.
  // The search runs from the end: a document lists its versions in the
  // order they were published, and the tags and ranges name recent ones.
  search(key) {
    if (apply(includes, key, [LF])) return undefined;
    const { joined } = this;
    const needle = `${key}${LF}`;
    for (let from = joined.length; from >= 0;) {
      const p = apply(lastIndexOf, joined, [needle, from]);
      if (p < 0) return undefined;
      if (p === 0 || apply(charCodeAt, joined, [p - 1]) === 10) {
        let low = 0;
        let high = this.count - 1;
        while (low <= high) {
          const mid = (low + high) >>> 1;
          const at = this.keyAt(mid);
          if (at === p) return mid;
          if (at < p) low = mid + 1;
          else high = mid - 1;
        }
        return undefined;
      }
      from = p - 1;
    }
    return undefined;
  }
}

// Whether the JSON value whose text is text[start..end) is truthy, as
// JavaScript takes it, without parsing more than a number.
function truthy(text, start, end) {
  switch (text[start]) {
    case 0x7b: case 0x5b: case 0x74: return true; // { [ true
    case 0x66: case 0x6e: return false; // false null
    case QUOTE: return end - start > 2; // not ""
    default: return parse(textOf(text, start, end)) !== 0;
  }
}

const isPlainEngine = (value) => value === undefined || typeof value === 'string';

// A manifest: a span of the text, or a value parsed already (from
// stagedVersions, policyRestrictions, or a `versions` that is not an
// object).
class Manifest {
  constructor(doc, start, end, value, slot) {
    this.doc = doc;
    this.start = start;
    this.end = end;
    this.parsed = value;
    this.slot = slot; // its member of `versions`, in the index
    this.facts = null;
  }

  static of(value) {
    return new Manifest(null, 0, 0, value, -1);
  }

  get isNull() {
    return this.doc ? this.doc.text[this.start] === 0x6e : this.parsed === null;
  }

  // Whether the value is truthy (what `versions[v] || ...` asks).
  get present() {
    return this.doc ? truthy(this.doc.text, this.start, this.end) : !!this.parsed;
  }

  // The value, built by JSON.parse: a fresh one on each call.
  value() {
    return this.doc ? parse(textOf(this.doc.text, this.start, this.end)) : this.parsed;
  }

  // { deprecated, engines, get, enginesText }: whether its own
  // `deprecated` is truthy, its own `engines`, the function that reads a
  // member of that value as npm's code would, and the text of `engines`
  // where it was read from one. A manifest that is not an object has
  // neither.
  read() {
    if (this.facts) return this.facts;
    if (!this.doc) {
      const v = this.parsed;
      const engines = ownMember(v, 'engines');
      // Members of `engines` that are not strings go to semver as the
      // realm's values, whose methods nobody has changed.
      const odd = engines !== null && typeof engines === 'object' &&
        !(isPlainEngine(ownMember(engines, 'node')) && isPlainEngine(ownMember(engines, 'npm')));
      this.facts = odd
        ? { deprecated: !!ownMember(v, 'deprecated'), engines: realm.parse(stringify(engines)), get: realm.get }
        : { deprecated: !!ownMember(v, 'deprecated'), engines, get: ownMember };
      return this.facts;
    }
    const { text } = this.doc;
    this.facts = { deprecated: false, engines: undefined, get: realm.get, enginesText: undefined };
    if (text[this.start] !== OPEN) return this.facts;
    const { numbers } = this.doc;
    const at = this.doc.factsAt(this.slot);
    if (numbers[at] !== NONE) this.facts.deprecated = truthy(text, numbers[at], numbers[at + 1]);
    if (numbers[at + 2] !== NONE) {
      this.facts.enginesText = textOf(text, numbers[at + 2], numbers[at + 3]);
      this.facts.engines = realm.parse(this.facts.enginesText);
    }
    return this.facts;
  }

  // The manifest with its value parsed once, and read from that: for the
  // one that the default tag names, which is returned if it fits, so that
  // its text is read once.
  parsedOnce() {
    if (this.doc !== null && this.facts === null) {
      this.parsed = parse(textOf(this.doc.text, this.start, this.end));
      this.doc = null;
    }
    return this;
  }
}

// Throws new Package's error for an argument that is not a Uint8Array,
// before anything else is read.
function checkKind(json) {
  if (!isUint8Array(json)) return new Package(json);
  return undefined;
}

class Document {
  // Throws the error that new Package throws for anything but one
  // well-formed JSON value in a Uint8Array.
  constructor(json) {
    const text = isUint8Array(json) ? unshared(json) : json;
    const { numbers, versionKeys, timeKeys } = indexForChoice(text, true);
    this.text = text;
    this.numbers = numbers;
    this.versionKeyText = versionKeys;
    this.timeKeyText = timeKeys;
    const lead = numbers[0];
    this.isObject = text[lead] === OPEN;
    this.isNull = text[lead] === 0x6e;
    this.parsedMembers = create(null);
    this.versionsInfo = undefined;
    this.timesInfo = undefined;
    this.factsRead = null; // per member of `versions`: whether its facts are read
  }

  // The Manifest of keys[i] of the version list.
  listedManifest(i) {
    const slot = this.versionList.slot(i);
    const at = HEADER + slot * PER_VERSION;
    return new Manifest(this, this.numbers[at + 2], this.numbers[at + 3], undefined, slot);
  }

  // Where the value of the top-level member `key` (one of FIELDS) lies,
  // its last occurrence: { start, end } in the text, or null.
  member(key) {
    const at = FIELD_AT[key];
    const start = this.numbers[at];
    return start === NONE ? null : { start, end: this.numbers[at + 1] };
  }

  // The top-level member `key` as JSON.parse gives it, or undefined.
  value(key) {
    const span = this.member(key);
    return span === null ? undefined : parse(textOf(this.text, span.start, span.end));
  }

  // The same, parsed in the realm of realm.js (for lookups in it).
  realmValue(key) {
    if (hasOwn(this.parsedMembers, key)) return this.parsedMembers[key];
    const span = this.member(key);
    const value = span === null ? undefined : realm.parse(textOf(this.text, span.start, span.end));
    this.parsedMembers[key] = value;
    return value;
  }

  // `versions` as npm's code sees it: `kind` 'object' (its members read
  // from the text), 'value' (parsed: anything but an object), or 'none'
  // (absent, or a value that `|| {}` replaces).
  get versions() {
    if (this.versionsInfo !== undefined) return this.versionsInfo;
    const span = this.member('versions');
    let info;
    if (span === null) info = { kind: 'none' };
    else if (this.text[span.start] === OPEN) info = { kind: 'object', list: null };
    else {
      const value = this.value('versions');
      info = value ? { kind: 'value', value } : { kind: 'none' };
    }
    this.versionsInfo = info;
    return info;
  }

  // The Members of an object `versions`.
  get versionList() {
    const info = this.versions;
    if (info.list === null) {
      const { numbers } = this;
      const keyAt = (i) => numbers[HEADER + i * PER_VERSION + 8];
      info.list = new Members(this.versionKeyText, numbers[VERSION_COUNT], numbers[PLAIN_VERSION_KEYS] === 1, keyAt);
    }
    return info.list;
  }

  // Where the facts of member `slot` of `versions` lie in the numbers,
  // read first if they are not.
  factsAt(slot) {
    if (this.factsRead === null) this.factsRead = new Uint8Array(this.numbers[VERSION_COUNT]);
    if (this.factsRead[slot] === 0) {
      ONE_SLOT[0] = slot;
      readFacts(this.text, this.numbers, ONE_SLOT);
      this.factsRead[slot] = 1;
    }
    return HEADER + slot * PER_VERSION + 4;
  }

  // Reads at once the facts of those of `manifests` (Manifests) that are
  // members of this `versions` and not read yet: one call for what a
  // ranking is about to ask of many.
  readFactsOf(manifests) {
    if (this.factsRead === null) this.factsRead = new Uint8Array(this.numbers[VERSION_COUNT]);
    const slots = [];
    for (let i = 0; i < manifests.length; i++) {
      const m = manifests[i];
      if (m.doc === this && m.facts === null && this.factsRead[m.slot] === 0) {
        append(slots, m.slot);
        this.factsRead[m.slot] = 1;
      }
    }
    if (slots.length > 0) readFacts(this.text, this.numbers, new Uint32Array(slots));
  }

  // versions[key] as a Manifest, own members only (a name that every
  // object inherits, such as `constructor`, is no manifest), or undefined.
  manifest(key) {
    const info = this.versions;
    if (info.kind === 'object') {
      const i = this.versionList.find(realm.key(key));
      return i === undefined ? undefined : this.listedManifest(i);
    }
    if (info.kind === 'value') {
      const k = realm.key(key);
      return hasOwn(info.value, k) ? Manifest.of(info.value[k]) : undefined;
    }
    return undefined;
  }

  // visit(key, make, arg) for each of Object.entries(versions || {}), in
  // order: make(arg) gives its Manifest, made only when asked for.
  eachVersion(visit) {
    const info = this.versions;
    if (info.kind === 'value') {
      const pairs = objectEntries(info.value);
      for (let i = 0; i < pairs.length; i++) visit(pairs[i][0], Manifest.of, pairs[i][1]);
    } else if (info.kind === 'object') {
      const { keys, count } = this.versionList;
      const make = (i) => this.listedManifest(i);
      for (let i = 0; i < count; i++) visit(keys[i], make, i);
    }
  }

  // Object.keys(versions) (of `versions ?? {}`), in JSON.parse's order:
  // array indices first, in numeric order.
  versionKeys() {
    const info = this.versions;
    if (info.kind === 'value') return objectKeys(info.value);
    if (info.kind !== 'object') return [];
    const { keys, count } = this.versionList;
    const indices = [];
    const others = [];
    for (let i = 0; i < count; i++) {
      const key = keys[i];
      append(INDEX.test(key) && +key < 4294967295 ? indices : others, key);
    }
    if (indices.length === 0) return others;
    indices.sort((a, b) => a - b);
    for (let i = 0; i < others.length; i++) append(indices, others[i]);
    return indices;
  }

  // time[version] as npm's code reads it, for `version` as a property key
  // would be: { present } (whether `time` is truthy) and timeOf(version).
  get times() {
    if (this.timesInfo !== undefined) return this.timesInfo;
    const span = this.member('time');
    const info = { present: span !== null && truthy(this.text, span.start, span.end), span, list: null, all: undefined };
    this.timesInfo = info;
    return info;
  }

  timeOf(version) {
    const info = this.times;
    const { span } = info;
    if (typeof version === 'string' && this.text[span.start] === OPEN) {
      if (info.list === null) {
        const { numbers } = this;
        const base = HEADER + numbers[VERSION_COUNT] * PER_VERSION + 4;
        const keyAt = (i) => numbers[base + i * PER_TIME];
        info.list = new Members(this.timeKeyText, numbers[TIME_COUNT], numbers[PLAIN_TIME_KEYS] === 1, keyAt);
      }
      const i = info.list.find(version);
      if (i === undefined) return realm.get(realm.empty, version); // what every object inherits, if anything
      const at = HEADER + this.numbers[VERSION_COUNT] * PER_VERSION + info.list.slot(i) * PER_TIME + 2;
      return realm.parse(textOf(this.text, this.numbers[at], this.numbers[at + 1]));
    }
    if (info.all === undefined) info.all = this.realmValue('time');
    return realm.get(info.all, version);
  }
}

module.exports = { Document, Manifest, checkKind };
