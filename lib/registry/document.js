'use strict';
// A package document as pickManifest and readManifest read it: the text,
// checked once by new Package, and the few values that a choice needs, each
// found by a lookup and parsed on its own. Where a member name repeats, the
// last occurrence counts, as JSON.parse reads it.
//
// The top level is listed once, member by member, from a copy of it without
// the value of `versions` (the skeleton, small beside the document). In
// `versions`, a manifest or `time`, a lookup finds the first occurrence of a
// name, and the members after it are searched again for the same name; the
// native lookups start at an opening brace, so that search runs in bytes of
// our own (the skeleton, or a scratch copy of just the rest of a manifest or
// of `versions`), where the comma after the member can be made a brace for
// the time of the lookup.

const { isUint8Array, isSharedArrayBuffer } = require('node:util').types;

const { Package, getIn } = require('../native.js');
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
const allocUnsafe = Buffer.allocUnsafe;
const decoder = new TextDecoder();
const decodeBytes = TextDecoder.prototype.decode;

const WRAP = Buffer.from('{"versions":');
const OPEN = 0x7b; // {
const CLOSE = 0x7d; // }
const COMMA = 0x2c;
const QUOTE = 0x22;
const ZERO = 0x30;
// A key that is an array index, which JavaScript lists before the others.
const INDEX = /^(?:0|[1-9][0-9]*)$/;
const isSpace = (c) => c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09;

const view = (bytes, start, end) => apply(subarray, bytes, [start, end]);
const textOf = (bytes, start, end) => apply(decodeBytes, decoder, [view(bytes, start, end)]);

// Bytes of our own, kept between calls (a call runs no code of the caller's
// once it reads the document, so no two calls share them at once); a
// request above KEPT gets bytes that are not kept.
const KEPT = 1 << 20;
let scratch = allocUnsafe(1 << 12);
function scratchOf(size) {
  if (size > KEPT) return allocUnsafe(size);
  if (apply(lengthOf, scratch, []) < size) scratch = allocUnsafe(Math.max(size, 2 * apply(lengthOf, scratch, [])));
  return scratch;
}

// The same for the skeleton of the top level (see Document), which lives
// through a call beside the scratch bytes.
let topLevel = allocUnsafe(1 << 16);
function topLevelBytes(size) {
  if (size > KEPT) return allocUnsafe(size);
  if (apply(lengthOf, topLevel, []) < size) topLevel = allocUnsafe(Math.max(size, 2 * apply(lengthOf, topLevel, [])));
  return view(topLevel, 0, size);
}

// The input as one read of its bytes: memory that another thread may
// rewrite (a SharedArrayBuffer) is copied first, and only the copy is read.
function unshared(json) {
  if (!isSharedArrayBuffer(apply(bufferOf, json, []))) return json;
  const copy = allocUnsafe(apply(lengthOf, json, []));
  apply(setBytes, copy, [json]);
  return copy;
}

// The span of the last member named `key` of an object in `bytes` (bytes
// of our own), given `span`, the value span of the first: each member after
// it is searched by a lookup that starts at the comma that ends it, made an
// opening brace for the time of the lookup. The lookup stops at the end of
// the object.
function lastSpan(bytes, span, key) {
  for (;;) {
    let i = span.end;
    while (isSpace(bytes[i])) i++;
    if (bytes[i] !== COMMA) return span;
    bytes[i] = OPEN;
    let next;
    try {
      next = getIn(view(bytes, i), [key]);
    } finally {
      bytes[i] = COMMA;
    }
    if (next === null) return span;
    span = { start: i + next.start, end: i + next.end };
  }
}

// lastSpan for an object in the caller's text, which is never written:
// the members after the first occurrence, text[first.end..end), are copied
// into scratch bytes and searched there. `end` bounds the object.
function lastSpanInText(text, first, end, key) {
  let i = first.end;
  while (isSpace(text[i])) i++;
  if (text[i] !== COMMA) return first;
  const rest = scratchOf(end - i);
  apply(setBytes, rest, [view(text, i, end)]);
  rest[0] = OPEN;
  const next = getIn(rest, [key]);
  if (next === null) return first;
  const last = lastSpan(rest, next, key);
  return { start: i + last.start, end: i + last.end };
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
  constructor(doc, start, end, value) {
    this.doc = doc;
    this.start = start;
    this.end = end;
    this.parsed = value;
    this.facts = null;
  }

  static of(value) {
    return new Manifest(null, 0, 0, value);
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
    const deprecated = this.member('deprecated');
    if (deprecated) this.facts.deprecated = truthy(text, deprecated.start, deprecated.end);
    const engines = this.member('engines');
    if (engines) {
      this.facts.enginesText = textOf(text, engines.start, engines.end);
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

  // The span of its last own member `key`, or null.
  member(key) {
    const { text } = this.doc;
    const m = view(text, this.start, this.end);
    const first = getIn(m, [key]);
    if (first === null) return null;
    const last = lastSpanInText(m, first, this.end - this.start, key);
    return { start: this.start + last.start, end: this.start + last.end };
  }
}

// After this many lookups of single versions in `time`, the whole of it is
// parsed instead, and that serves the lookups after them: a lookup reads
// the text of `time` once, parsing it builds every member.
const TIME_LOOKUPS = 16;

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
    this.pkg = new Package(text);
    this.text = text;
    this.length = apply(lengthOf, text, []);
    let lead = 0;
    while (isSpace(text[lead])) lead++;
    this.lead = lead; // the offsets of the Package count from here
    this.isObject = text[lead] === OPEN;
    this.isNull = text[lead] === 0x6e;
    this.members = create(null);
    this.parsedMembers = create(null);
    this.versionsInfo = undefined;
    this.timesInfo = undefined;
    this.listedManifest = (i) => {
      const span = this.listedSpan(i);
      return new Manifest(this, span.start, span.end, undefined);
    };
    if (this.isObject) this.readTopLevel();
  }

  // The top-level members, from one pass over the skeleton: the top-level
  // object without the value of its first `versions` member (a 0 stands
  // for it), made the `versions` of a document of its own, so that
  // Package.diff lists its members, each once, with the span of its last
  // occurrence. Spans count in the text; `at` is where a member's value lies
  // in the skeleton (null for the first `versions`), whose bytes are ours.
  readTopLevel() {
    const { text, lead, length } = this;
    const first = this.pkg.getInPosition(['versions']);
    this.firstVersions = first && { start: lead + first[0], end: lead + first[1] };
    const cut = first ? first[0] : length - lead; // where the 0 stands, in the top level's text
    const after = first ? lead + first[1] : length;
    const w = WRAP.length;
    const skeleton = topLevelBytes(w + cut + (first ? 1 : 0) + (length - after) + 1);
    apply(setBytes, skeleton, [WRAP]);
    apply(setBytes, skeleton, [view(text, lead, lead + cut), w]);
    if (first) {
      skeleton[w + cut] = ZERO;
      apply(setBytes, skeleton, [view(text, after, length), w + cut + 1]);
    }
    skeleton[apply(lengthOf, skeleton, []) - 1] = CLOSE;
    this.skeleton = skeleton;
    // A skeleton offset p, past the WRAP, in the text.
    const toText = (p) => (p - w < cut ? p - w + lead : p - w - cut - 1 + after);
    const listed = new Package(skeleton).diff([]).addedVersions;
    for (let i = 0; i < listed.length; i++) {
      const key = listed[i][0];
      const start = listed[i][1][0];
      const end = listed[i][1][1];
      this.members[key] = first !== null && start === w + cut
        ? { ...this.firstVersions, at: null }
        : { start: toText(start), end: toText(end), at: { start, end } };
    }
  }

  // Where the value of the top-level member `key` lies (its last
  // occurrence): { start, end } in the text and `at` in the skeleton, or
  // null.
  member(key) {
    return this.isObject && hasOwn(this.members, key) ? this.members[key] : null;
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
    else if (this.text[span.start] === OPEN) {
      // The Package whose lookups reach it: the document's for its first
      // `versions`; for a later one, a document of its own that holds just
      // that value, {"versions":...}.
      let pkg = this.pkg;
      let base = this.lead;
      if (span.at !== null) {
        const size = span.end - span.start;
        const wrapped = allocUnsafe(WRAP.length + size + 1);
        apply(setBytes, wrapped, [WRAP]);
        apply(setBytes, wrapped, [view(this.text, span.start, span.end), WRAP.length]);
        wrapped[WRAP.length + size] = CLOSE;
        pkg = new Package(wrapped);
        base = span.start - WRAP.length;
      }
      info = { kind: 'object', start: span.start, end: span.end, pkg, base, list: null, index: null };
    } else {
      const value = this.value('versions');
      info = value ? { kind: 'value', value } : { kind: 'none' };
    }
    this.versionsInfo = info;
    return info;
  }

  // Every member of an object `versions`, once per name, with the span of
  // its last occurrence, in the order of first occurrences: Package.diff's
  // list, [name, [start, end]] each, the offsets counted from `base`.
  get versionList() {
    const info = this.versions;
    if (info.list === null) info.list = info.pkg.diff([]).addedVersions;
    return info.list;
  }

  // The span in the text of the version list's entry i.
  listedSpan(i) {
    const { base } = this.versions;
    const span = this.versionList[i][1];
    return { start: base + span[0], end: base + span[1] };
  }

  // The position in the version list of the name `key`, or undefined.
  listedAt(key) {
    const info = this.versions;
    if (info.index === null) {
      const list = this.versionList;
      info.index = create(null);
      for (let i = 0; i < list.length; i++) info.index[list[i][0]] = i;
    }
    return info.index[key];
  }

  // The manifest under the key `key` (a string) of an object `versions`,
  // or null: its first occurrence found by a lookup, then the members after
  // it searched for a later one. Where that rest holds many versions,
  // listing every member (versionList) costs less.
  versionSpan(key) {
    const info = this.versions;
    if (info.list === null) {
      const found = info.pkg.getInPosition(['versions', key]);
      if (found === null) return null;
      const first = { start: info.base + found[0], end: info.base + found[1] };
      // Listing one version costs about what copying and searching 2,800
      // bytes costs, and the versions number about the size of `versions`
      // over that of this manifest; a rest larger than the scratch bytes
      // kept would be copied to fresh memory, whose first touch costs more.
      const rest = info.end - first.end;
      if (rest <= KEPT && rest * (first.end - first.start) <= 2800 * (info.end - info.start)) {
        return lastSpanInText(this.text, first, info.end, key);
      }
    }
    const i = this.listedAt(key);
    return i === undefined ? null : this.listedSpan(i);
  }

  // versions[key] as a Manifest, own members only (a name that every
  // object inherits, such as `constructor`, is no manifest), or undefined.
  manifest(key) {
    const info = this.versions;
    if (info.kind === 'object') {
      const span = this.versionSpan(realm.key(key));
      return span === null ? undefined : new Manifest(this, span.start, span.end, undefined);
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
      const list = this.versionList;
      for (let i = 0; i < list.length; i++) visit(list[i][0], this.listedManifest, i);
    }
  }

  // Object.keys(versions) (of `versions ?? {}`), in JSON.parse's order:
  // array indices first, in numeric order.
  versionKeys() {
    const info = this.versions;
    if (info.kind === 'value') return objectKeys(info.value);
    if (info.kind !== 'object') return [];
    const list = this.versionList;
    const indices = [];
    const others = [];
    for (let i = 0; i < list.length; i++) {
      const key = list[i][0];
      append(INDEX.test(key) && +key < 4294967295 ? indices : others, key);
    }
    if (indices.length === 0) return others;
    indices.sort((a, b) => a - b);
    for (let i = 0; i < others.length; i++) append(indices, others[i]);
    return indices;
  }

  // time[version] as npm's code reads it, for `version` as a property key
  // would be: { present } (whether `time` is truthy) and get(version).
  get times() {
    if (this.timesInfo !== undefined) return this.timesInfo;
    const span = this.member('time');
    const info = { present: span !== null && truthy(this.text, span.start, span.end), span, lookups: 0, all: undefined };
    this.timesInfo = info;
    return info;
  }

  timeOf(version) {
    const info = this.times;
    const { span } = info;
    if (info.all === undefined && typeof version === 'string' && span.at !== null &&
        this.text[span.start] === OPEN && ++info.lookups <= TIME_LOOKUPS) {
      const at = span.at;
      const inTime = view(this.skeleton, at.start, at.end);
      const first = getIn(inTime, [version]);
      if (first === null) return realm.get(realm.empty, version); // what every object inherits, if anything
      const last = lastSpan(inTime, first, version);
      return realm.parse(textOf(this.text, span.start + last.start, span.start + last.end));
    }
    if (info.all === undefined) info.all = this.realmValue('time');
    return realm.get(info.all, version);
  }
}

module.exports = { Document, Manifest, checkKind };
