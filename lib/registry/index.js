'use strict';
// packspan/registry: the manifest that a tag, a version or a range picks
// from a package document held in bytes, as npm-pick-manifest picks it from
// the parsed document, and the manifest under one version key. The text is
// read once, by the registry helper's addon, which checks it as new Package
// does and says where what a choice reads lies; then only that is parsed
// (document.js) and the choice is made as npm makes it (pick.js).

const { Document, checkKind } = require('./document.js');
const { pick } = require('./pick.js');
const { defineOwn } = require('./own.js');

const { hasOwn, create } = Object;
const { isDate } = require('node:util').types;

const OPTIONS = ['defaultTag', 'before', 'nodeVersion', 'npmVersion', 'includeStaged', 'avoid', 'avoidStrict'];

const describe = (value) => (value === null ? 'null' : Array.isArray(value) ? 'an array' : `a ${typeof value}`);

function argumentError(message) {
  const err = new TypeError(message);
  defineOwn(err, 'code', 'ERR_INVALID_ARG_TYPE');
  return err;
}

const isStringOrNull = (value) => value === undefined || value === null || typeof value === 'string';

// The options as a record of every name, each the caller's own property or
// undefined: nothing is read from a prototype, the caller's getters run once,
// here, before the document is read.
function readOptions(options) {
  const opts = create(null);
  for (const name of OPTIONS) opts[name] = undefined;
  if (options === undefined) return opts;
  if (options === null || typeof options !== 'object') {
    throw argumentError(`pickManifest: options must be an object, got ${describe(options)}`);
  }
  for (const name of OPTIONS) if (hasOwn(options, name)) opts[name] = options[name];
  if (opts.defaultTag !== undefined && typeof opts.defaultTag !== 'string') {
    throw argumentError(`pickManifest: options.defaultTag must be a string, got ${describe(opts.defaultTag)}`);
  }
  for (const name of ['nodeVersion', 'npmVersion', 'avoid']) {
    if (!isStringOrNull(opts[name])) {
      throw argumentError(`pickManifest: options.${name} must be a string or null, got ${describe(opts[name])}`);
    }
  }
  const { before } = opts;
  if (!(isStringOrNull(before) || typeof before === 'number' || isDate(before))) {
    throw argumentError(`pickManifest: options.before must be a date (a string, a number or a Date) or null, got ${describe(before)}`);
  }
  return opts;
}

/**
 * The manifest that npm-pick-manifest would pick from JSON.parse of `json`
 * for `wanted` (a tag, a version or a range; by default the default tag).
 */
function pickManifest(json, wanted, options) {
  checkKind(json);
  if (!isStringOrNull(wanted)) throw argumentError(`pickManifest: wanted must be a string, got ${describe(wanted)}`);
  const opts = readOptions(options);
  return pick(new Document(json), wanted, opts);
}

/**
 * The manifest under the key `version` of the document's `versions`, as
 * JSON.parse gives it, or null.
 */
function readManifest(json, version) {
  checkKind(json);
  if (typeof version !== 'string') throw argumentError(`readManifest: version must be a string, got ${describe(version)}`);
  const doc = new Document(json);
  if (doc.versions.kind !== 'object') return null;
  const manifest = doc.manifest(version);
  return manifest === undefined ? null : manifest.value();
}

module.exports = { pickManifest, readManifest };
