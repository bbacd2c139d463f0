'use strict';
// The choice of npm-pick-manifest (version 12), made over a Document: the
// same steps in the same order, with the same tests and the same errors, so
// that the same arguments give the same manifest. Where that code reads the
// whole parsed document (`versions[v]`, `Object.entries(versions)`), this
// reads what the step needs from the text: a tag, one version's time, and of
// the versions that a range admits, only as many manifests' `deprecated` and
// `engines` as it takes to rank the best one first.

const npa = require('npm-package-arg');
const semver = require('semver');

const realm = require('./realm.js');
const { Manifest } = require('./document.js');
const { defineOwn, append, ownMember } = require('./own.js');
const { normalizeBin } = require('./bin.js');

const dateParse = Date.parse;
const { apply } = Reflect;
const { get: mapGet, set: mapSet, clear: mapClear } = Map.prototype;
const mapSize = Object.getOwnPropertyDescriptor(Map.prototype, 'size').get;

// npa.resolve(name, wanted).type, kept for the last few hundred pairs of
// strings asked: npm-package-arg parses a URL for each, which costs as much
// as the rest of a choice in a small document. Its errors are not kept:
// they are thrown again by the call made each time.
const KEPT_TYPES = 256;
const types = new Map();
function wantedType(name, wanted) {
  if (typeof name !== 'string' || typeof wanted !== 'string') return npa.resolve(name, wanted).type;
  const key = `${name}\0${wanted}`;
  let type = apply(mapGet, types, [key]);
  if (type === undefined) {
    type = npa.resolve(name, wanted).type;
    if (apply(mapSize, types, []) >= KEPT_TYPES) apply(mapClear, types, []);
    apply(mapSet, types, [key, type]);
  }
  return type;
}

// semver's options, each named whole: semver reads `loose` and
// `includePrerelease` from them, which a missing one would ask of
// Object.prototype.
const avoidSemverOpt = Object.freeze({ includePrerelease: true, loose: true });
const looseOpt = Object.freeze({ loose: true, includePrerelease: false });
const enginesOpt = Object.freeze({ includePrerelease: true, loose: false });

// An Error with the own properties of `props`, defined in their order.
function pickError(message, props) {
  const err = new Error(message);
  for (const [key, value] of props) defineOwn(err, key, value);
  return err;
}

// A member of a value that npm's code reads with `.`: the realm's lookup
// for what was parsed there, and, as there, a TypeError for no value.
function member(value, key) {
  if (value === null || value === undefined) return value[key];
  return realm.get(value, key);
}

// `!verTimes || !verTimes[ver] || Date.parse(verTimes[ver]) <= time`
function isBefore(doc, ver, time) {
  if (!doc.times.present) return true;
  const at = doc.timeOf(ver);
  return !at || dateParse(at) <= time;
}

const shouldAvoid = (ver, avoid) => avoid && semver.satisfies(ver, avoid, avoidSemverOpt);

const decorateAvoid = (result, avoid) =>
  (result && shouldAvoid(ownMember(result, 'version'), avoid) ? { ...result, _shouldAvoid: true } : result);

// checkEngine of npm-install-checks, whose throw npm-pick-manifest takes as
// false; `get` reads a member of `engines`.
function engineOk({ engines, get }, npmVersion, nodeVersion) {
  try {
    if (!engines) return true;
    const node = get(engines, 'node');
    const npm = get(engines, 'npm');
    const nodeFail = nodeVersion && node && !semver.satisfies(nodeVersion, node, enginesOpt);
    const npmFail = npmVersion && npm && !semver.satisfies(npmVersion, npm, enginesOpt);
    return !(nodeFail || npmFail);
  } catch {
    return false;
  }
}

// stagedVersions.versions or policyRestrictions.versions, `|| {}`: `truthy`
// is the realm's value for lookups, `parsed` JSON.parse's for manifests.
class Side {
  constructor(truthy, parsed) {
    this.truthy = truthy;
    this.parsed = parsed;
  }

  static of(doc, key, use) {
    const holder = doc.realmValue(key);
    const inner = use && holder && realm.get(holder, 'versions');
    if (!inner) return new Side(realm.empty, null);
    return new Side(inner, ownMember(doc.value(key), 'versions'));
  }

  has(ver) {
    return realm.get(this.truthy, ver);
  }

  // side[ver] as a manifest: own members only.
  manifest(ver) {
    if (this.parsed === null) return undefined;
    const value = ownMember(this.parsed, realm.key(ver));
    return value === undefined ? undefined : Manifest.of(value);
  }

  // visit(key, Manifest.of, value) for each of Object.entries(side).
  each(visit) {
    if (this.parsed === null) return;
    const pairs = Object.entries(this.parsed);
    for (let i = 0; i < pairs.length; i++) visit(pairs[i][0], Manifest.of, pairs[i][1]);
  }
}

// The first of `refs` that is a present manifest, else the last (what
// `a || b || c` gives, for its truthiness); undefined stands for any value
// that is not.
function firstPresent(...refs) {
  for (const ref of refs) if (ref !== undefined && ref.present) return ref;
  return undefined;
}

const valueOf = (ref) => (ref === undefined ? undefined : ref.value());

// Whether a version is the lowest of its major version, M.0.0-0, below
// which every version has a lower major.
// semver's order, highest first: its numbers compared here, the rest (the
// prereleases) by semver.
const highestFirst = ({ semver: a }, { semver: b }) =>
  b.major - a.major || b.minor - a.minor || b.patch - a.patch || b.compare(a);

// The first batch of manifests whose facts a ranking reads at once.
const FACTS_BATCH = 8;

const lowestOf = (v) => v.minor === 0 && v.patch === 0 && v.prerelease.length === 1 && v.prerelease[0] === 0;

// The major versions that a range can admit: for each of its comparator
// sets, the interval that every comparator of the set leaves. A version
// outside all of them does not satisfy the range (a necessary condition
// only; the range itself decides).
function majorsOf(range) {
  const sets = [];
  for (const comparators of range.set) {
    let low = 0;
    let high = Infinity;
    for (const c of comparators) {
      if (c.semver === semver.Comparator.ANY) continue;
      const major = c.semver.major;
      if (c.operator === '' || c.operator === '=') {
        low = Math.max(low, major);
        high = Math.min(high, major);
      } else if (c.operator === '<' && lowestOf(c.semver)) high = Math.min(high, major - 1);
      else if (c.operator === '<' || c.operator === '<=') high = Math.min(high, major);
      else if (c.operator === '>' || c.operator === '>=') low = Math.max(low, major);
    }
    if (low <= high) append(sets, [low, high]);
  }
  return sets;
}

// A version as SemVer reads it loosely, once trimmed: whitespace, `v` and
// `=`, then its major, minor and patch numbers, then the rest (empty, or a
// build after `+`, or a prerelease). Where it parses, these are its parts.
const SHAPE = /^[v=\s]*(\d+)\.(\d+)\.(\d+)([^]*)$/;
const { trim, charCodeAt, slice } = String.prototype;
const isDigit = (c) => c >= 0x30 && c <= 0x39;

// The major version of a version that starts with a digit, as SHAPE would
// read it; -1 for one that does not (which SHAPE reads instead).
function leadingMajor(version) {
  const n = version.length;
  let i = 0;
  while (i < n && isDigit(apply(charCodeAt, version, [i]))) i++;
  return i === 0 ? -1 : +apply(slice, version, [0, i]);
}

// semver.satisfies(version, range, { loose: true }) for many versions, each
// parsed once: the SemVer of a version that satisfies, else null. Two
// necessary conditions are checked first, without parsing: the major
// version is one that the range can admit, and a prerelease has the
// major, minor and patch of a prerelease that one of the range's
// comparators names (semver takes no other, without includePrerelease).
function rangeTester(range) {
  let r;
  try {
    r = new semver.Range(range, looseOpt);
  } catch {
    return () => null;
  }
  const majors = majorsOf(r);
  const prereleases = new Set();
  for (const comparators of r.set) {
    for (const c of comparators) {
      if (c.semver !== semver.Comparator.ANY && c.semver.prerelease.length > 0) {
        prereleases.add(`${c.semver.major}.${c.semver.minor}.${c.semver.patch}`);
      }
    }
  }
  const admits = (major) => {
    for (const [low, high] of majors) if (major >= low && major <= high) return true;
    return false;
  };
  return (version) => {
    // Most versions start with their major version, which most ranges do
    // not admit: those are turned away before the trim and the match.
    const leading = leadingMajor(version);
    if (leading >= 0 && !admits(leading)) return null;
    const m = SHAPE.exec(apply(trim, version, []));
    if (m === null) return null;
    const major = +m[1];
    if (!admits(major)) return null;
    const rest = m[4];
    if (rest !== '' && rest[0] !== '+' && !prereleases.has(`${major}.${+m[2]}.${+m[3]}`)) return null;
    let parsed;
    try {
      parsed = new semver.SemVer(version, looseOpt);
    } catch {
      return null;
    }
    return r.test(parsed) ? parsed : null;
  };
}

// entries[0] of npm-pick-manifest's sort of the versions that `range`
// admits and that are before `before`: each ranked by whether it is
// avoided, restricted or staged, then by whether it is deprecated and its
// engines fit, then by version, highest first, with ties in their order
// (the sort is stable). The first three are known without reading a
// manifest; in the best group of them that has a version before `before`,
// versions are taken highest first, and the first that is before `before`,
// not deprecated and in its engines wins, as nothing ranks above it. So
// only the versions looked at need their time and manifest read.
// `before(c)` tells whether candidate c is before `before`.
function best(candidates, before, { avoid, restricted, staged, npmVersion, nodeVersion, readFacts }) {
  // The comparator reads `.deprecated` of every version sorted, so a null
  // manifest among two or more throws.
  if (candidates.some((c) => c.ref.isNull)) {
    const sorted = candidates.filter(before);
    if (sorted.length > 1 && sorted.some((c) => c.ref.isNull)) {
      throw new TypeError("Cannot read properties of null (reading 'deprecated')");
    }
  }
  const groups = [[], [], [], [], [], [], [], []];
  for (const c of candidates) {
    const rank = (!shouldAvoid(c.ver, avoid) ? 4 : 0) + (!restricted.has(c.ver) ? 2 : 0) + (!staged.has(c.ver) ? 1 : 0);
    append(groups[rank], c);
  }
  // Many versions share one `engines` text: each is checked once.
  const fits = new Map();
  const judge = (c) => {
    const facts = c.ref.read();
    let engine = facts.enginesText === undefined ? undefined : fits.get(facts.enginesText);
    if (engine === undefined) {
      engine = engineOk(facts, npmVersion, nodeVersion);
      if (facts.enginesText !== undefined) fits.set(facts.enginesText, engine);
    }
    return (engine && !facts.deprecated ? 4 : 0) + (engine ? 2 : 0) + (!facts.deprecated ? 1 : 0);
  };
  for (let rank = 7; rank >= 0; rank--) {
    const group = groups[rank];
    if (group.length === 0) continue;
    let highest = group[0];
    for (const c of group) if (c.semver.compare(highest.semver) > 0) highest = c;
    if (judge(highest) === 7 && before(highest)) return highest.ref;
    // The first, highest first, of those before `before` that judge best:
    // a version that judges no better than the best so far cannot win, so
    // only the others need their time read. The facts of the manifests are
    // read ahead in batches that double, so that a long ranking takes few
    // calls and reads at most twice what it judges.
    const ordered = group.slice().sort(highestFirst);
    let winner = null;
    let score = -1;
    let readUpTo = 0;
    let batch = FACTS_BATCH;
    for (let i = 0; i < ordered.length; i++) {
      const c = ordered[i];
      if (i === readUpTo) {
        readUpTo = Math.min(ordered.length, i + batch);
        batch *= 2;
        const refs = [];
        for (let j = i; j < readUpTo; j++) append(refs, ordered[j].ref);
        readFacts(refs);
      }
      const s = judge(c);
      if (s <= score || !before(c)) continue;
      if (s === 7) return c.ref;
      score = s;
      winner = c;
    }
    if (winner !== null) return winner.ref;
  }
  return undefined;
}

function pickManifest(doc, wanted, opts) {
  const {
    defaultTag = 'latest',
    before = null,
    nodeVersion = process.version,
    npmVersion = null,
    includeStaged = false,
    avoid = null,
    avoidStrict = false,
  } = opts;

  if (doc.isNull) throw new TypeError("Cannot destructure property 'name' of 'packument' as it is null.");
  const name = doc.value('name');

  if (avoidStrict) {
    const looseOpts = { ...opts, avoidStrict: false };

    const result = pickManifest(doc, wanted, looseOpts);
    if (!result || !ownMember(result, '_shouldAvoid')) return result;

    const caret = pickManifest(doc, `^${ownMember(result, 'version')}`, looseOpts);
    if (!caret || !ownMember(caret, '_shouldAvoid')) return { ...caret, _outsideDependencyRange: true, _isSemVerMajor: false };

    const star = pickManifest(doc, '*', looseOpts);
    if (!star || !ownMember(star, '_shouldAvoid')) return { ...star, _outsideDependencyRange: true, _isSemVerMajor: true };

    throw pickError(`No avoidable versions for ${name}`, [
      ['code', 'ETARGET'], ['name', name], ['wanted', wanted], ['avoid', avoid], ['before', before],
      ['versions', doc.versionKeys()],
    ]);
  }

  const staged = Side.of(doc, 'stagedVersions', includeStaged);
  const restricted = Side.of(doc, 'policyRestrictions', true);

  const time = before && doc.times.present ? +(new Date(before)) : Infinity;
  // What kind of thing `wanted` names: a tag, a version or a range.
  const type = wantedType(name, wanted || defaultTag);
  const distTags = doc.realmValue('dist-tags') || realm.empty;

  if (type !== 'tag' && type !== 'version' && type !== 'range') {
    throw new Error('Only tag, version, and range are supported');
  }

  // A tag named in `wanted` must be exactly that, or, when its version is
  // after `before`, the highest version before it.
  if (wanted && type === 'tag') {
    const ver = realm.get(distTags, wanted);
    if (isBefore(doc, ver, time)) {
      return decorateAvoid(valueOf(firstPresent(doc.manifest(ver), staged.manifest(ver), restricted.manifest(ver))), avoid);
    }
    return pickManifest(doc, `<=${ver}`, opts);
  }

  // A version: only that one.
  if (wanted && type === 'version') {
    const ver = semver.clean(wanted, looseOpt);
    const mani = firstPresent(doc.manifest(ver), staged.manifest(ver), restricted.manifest(ver));
    return isBefore(doc, ver, time) ? decorateAvoid(valueOf(mani), avoid) : null;
  }

  const range = type === 'range' ? wanted : '*';

  // For `*`, or a range that it satisfies, the default tag's version, unless
  // it is restricted or avoided, or its manifest is deprecated, staged, out
  // of its engines or after `before`.
  const defaultVer = realm.get(distTags, defaultTag);
  if (defaultVer &&
      (range === '*' || semver.satisfies(defaultVer, range, looseOpt)) &&
      !restricted.has(defaultVer) &&
      !shouldAvoid(defaultVer, avoid)) {
    const mani = doc.manifest(defaultVer);
    const ok = mani !== undefined && mani.present &&
      isBefore(doc, defaultVer, time) &&
      engineOk(mani.parsedOnce().read(), npmVersion, nodeVersion) &&
      !mani.read().deprecated &&
      !staged.has(defaultVer);
    if (ok) return mani.value();
  }

  // Otherwise the best of the versions, staged and restricted ones after
  // them, that are before `before` and in the range.
  const test = rangeTester(range);
  const candidates = [];
  let anyBefore = false;
  const visit = (ver, make, arg) => {
    const parsed = test(ver);
    const c = parsed === null ? null : { ver, ref: make(arg), semver: parsed, before: undefined };
    if (c !== null) append(candidates, c);
    if (!anyBefore) {
      const at = isBefore(doc, ver, time);
      if (c !== null) c.before = at;
      anyBefore = at;
    }
  };
  doc.eachVersion(visit);
  staged.each(visit);
  restricted.each(visit);

  if (!anyBefore) {
    throw pickError(`No versions available for ${name}`, [
      ['code', 'ENOVERSIONS'], ['name', name], ['type', type], ['wanted', wanted], ['before', before],
      ['versions', doc.versionKeys()],
    ]);
  }

  const isBeforeOf = (c) => {
    if (c.before === undefined) c.before = isBefore(doc, c.ver, time);
    return c.before;
  };
  const readFacts = (refs) => doc.readFactsOf(refs);
  const winner = best(candidates, isBeforeOf, { avoid, restricted, staged, npmVersion, nodeVersion, readFacts });
  return decorateAvoid(valueOf(winner), avoid);
}

// npm-pick-manifest's export: the choice, its bin normalised, or the error
// that says why there is none.
function pick(doc, wanted, opts) {
  const mani = pickManifest(doc, wanted, opts);
  const picked = mani && normalizeBin(mani);
  const policyRestrictions = doc.realmValue('policyRestrictions');
  const restricted = (policyRestrictions && realm.get(policyRestrictions, 'versions')) || realm.empty;

  if (picked && !realm.get(restricted, ownMember(picked, 'version'))) return picked;

  const { before = null, defaultTag = 'latest' } = opts;
  const bstr = before ? new Date(before).toLocaleString() : '';
  const name = doc.value('name');
  const pckg = `${name}@${wanted}` + (before ? ` with a date before ${bstr}` : '');

  const isForbidden = picked && !!realm.get(restricted, ownMember(picked, 'version'));
  const polMsg = isForbidden ? member(policyRestrictions, 'message') : '';

  const msg = !isForbidden ? `No matching version found for ${pckg}.`
    : `Could not download ${pckg} due to policy violations:\n${polMsg}`;

  const code = isForbidden ? 'E403' : 'ETARGET';
  throw pickError(msg, [
    ['code', code],
    ['type', wantedType(name, wanted)],
    ['wanted', wanted],
    ['versions', doc.versionKeys()],
    ['name', name],
    ['distTags', doc.value('dist-tags')],
    ['defaultTag', defaultTag],
  ]);
}

module.exports = { pick };
