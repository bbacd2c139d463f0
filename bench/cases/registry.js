'use strict';
// pickManifest against npm-pick-manifest on JSON.parse of the same text,
// for `*` and for a range: the previous major version's caret range, which
// the default tag's version is not in, so that the versions are ranked (the
// latest major's where there is no other).

const { isDeepStrictEqual } = require('node:util');
const semver = require('semver');
const npmPick = require('npm-pick-manifest');
const { pickManifest } = require('../../registry');

const MB = 1 << 20;

// { value } or { error: { code, message } }: a choice that throws is timed
// like one that picks.
function outcome(call) {
  try {
    return { value: call() };
  } catch (err) {
    return { error: { code: err.code, message: err.message } };
  }
}

const quietly = (call) => {
  try {
    return call();
  } catch (err) {
    return err;
  }
};

function summary(rows) {
  const big = rows.filter((r) => r.size >= MB);
  if (!big.length) return [{ text: 'no document of 1 MiB or more' }];
  const worst = big.reduce((a, b) => (b.ratio < a.ratio ? b : a));
  return [
    {
      ok: worst.ratio >= 10,
      text: `documents >= 1 MiB (${big.length}): npm-pick-manifest(JSON.parse)/pickManifest at worst ` +
        `${worst.ratio.toFixed(1)}x (${worst.doc}), bar >= 10x`,
    },
    { ok: worst.ratio >= 30, text: `the same against the goal beyond it, >= 30x` },
  ];
}

function pickCase(label, wantedOf) {
  return {
    name: `pickManifest(buf, ${label}) vs npm-pick-manifest(JSON.parse(buf.toString()), ${label})`,
    prepare: (doc) => {
      // A document that is not JSON has no choice to time.
      let json;
      try {
        json = doc.json;
      } catch {
        return null;
      }
      const { versions } = json;
      if (versions === null || typeof versions !== 'object') return null;
      return { wanted: wantedOf(doc.json) };
    },
    ours: (buf, doc) => quietly(() => pickManifest(buf, doc.wanted)),
    theirs: (buf, doc) => quietly(() => npmPick(JSON.parse(buf.toString()), doc.wanted)),
    check: (buf, doc) => {
      const ours = outcome(() => pickManifest(buf, doc.wanted));
      const theirs = outcome(() => npmPick(JSON.parse(buf.toString()), doc.wanted));
      if (!isDeepStrictEqual(ours, theirs)) throw new Error(`the two choices of ${doc.wanted} differ`);
    },
    summary,
  };
}

// ^M for M the major version below the default tag's, else the latest's.
function previousMajor(json) {
  const majors = new Set();
  for (const v of Object.keys(json.versions)) if (semver.valid(v, true)) majors.add(semver.major(v, true));
  const latest = json['dist-tags']?.latest;
  const top = semver.valid(latest, true) ? semver.major(latest, true) : Math.max(-1, ...majors);
  const below = [...majors].filter((m) => m < top).sort((a, b) => b - a);
  return `^${below.length ? below[0] : Math.max(top, 0)}`;
}

module.exports = [pickCase("'*'", () => '*'), pickCase('^PREVIOUS_MAJOR', previousMajor)];
