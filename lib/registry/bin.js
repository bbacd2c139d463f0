'use strict';
// A picked manifest's `bin`, made what npm-normalize-package-bin (6) makes
// it for npm-pick-manifest: a string names one command after the package, an
// array names each file after its base name, and an object keeps each
// command whose name and target are left non-empty once made relative and
// stripped of `..` (`bin` is deleted when none is). The steps are that
// library's; here they read the manifest's own members and define what they
// write, so that a setter or a read-only property on Object.prototype neither
// changes nor blocks them. Where that library's assignment meets the one
// accessor of a plain object, `__proto__` (a command of that name, which it
// drops), the command is dropped too.

const { basename, join } = require('node:path');

const { hasOwn, defineProperty, keys: objectKeys } = Object;
const { apply } = Reflect;
const { isArray } = Array;
const { replace, slice } = String.prototype;

const own = (value, key) => (hasOwn(value, key) ? value[key] : undefined);
const isObject = (value) => value !== null && typeof value === 'object';

function defineOwn(object, key, value) {
  defineProperty(object, key, { __proto__: null, value, writable: true, enumerable: true, configurable: true });
}

// What an assignment object[key] = value does to a plain object whose
// prototype is untouched, for a string value.
function assign(object, key, value) {
  if (key !== '__proto__') defineOwn(object, key, value);
}

function removeBin(pkg) {
  if (isObject(pkg)) delete pkg.bin;
  return pkg;
}

function normalizeObject(pkg, orig) {
  const clean = {};
  let hasBins = false;
  const names = objectKeys(orig);
  for (let i = 0; i < names.length; i++) {
    const binKey = names[i];
    const base = apply(slice, join('/', basename(apply(replace, binKey, [/\\|:/g, '/']))), [1]);
    const target = orig[binKey];
    if (typeof target !== 'string' || !base) continue;
    const binTarget = apply(slice, apply(replace, join('/', apply(replace, target, [/\\/g, '/'])), [/\\/g, '/']), [1]);
    if (!binTarget) continue;
    assign(clean, base, binTarget);
    hasBins = true;
  }
  if (hasBins) defineOwn(pkg, 'bin', clean);
  else delete pkg.bin;
  return pkg;
}

function normalizeString(pkg, bin) {
  const name = own(pkg, 'name');
  if (!name) return removeBin(pkg);
  const named = { [name]: bin };
  defineOwn(pkg, 'bin', named);
  return normalizeObject(pkg, named);
}

function normalizeArray(pkg, bin) {
  const acc = {};
  for (let i = 0; i < bin.length; i++) assign(acc, basename(bin[i]), bin[i]);
  defineOwn(pkg, 'bin', acc);
  return normalizeObject(pkg, acc);
}

// `pkg` (a manifest as JSON.parse gives it, which it changes) with its bin
// normalised.
function normalizeBin(pkg) {
  const bin = isObject(pkg) ? own(pkg, 'bin') : undefined;
  if (!bin) return removeBin(pkg);
  if (typeof bin === 'string') return normalizeString(pkg, bin);
  if (isArray(bin)) return normalizeArray(pkg, bin);
  if (typeof bin === 'object') return normalizeObject(pkg, bin);
  return removeBin(pkg);
}

module.exports = { normalizeBin };
