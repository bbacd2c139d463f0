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

const { basename } = require('node:path');

const { defineOwn, append, ownMember: own } = require('./own.js');

const { keys: objectKeys } = Object;
const { apply } = Reflect;
const { isArray } = Array;
const { replace, slice, split, lastIndexOf } = String.prototype;
const { join } = Array.prototype;

const isObject = (value) => value !== null && typeof value === 'object';

// path.posix.basename(p), and path.posix.join('/', p), the two that
// npm-normalize-package-bin calls, written here because node:path builds
// arrays by push, which an element setter on Array.prototype swallows. A
// path that is not a string gets node:path's own error.
function basenameOf(p) {
  if (typeof p !== 'string') return basename(p);
  let end = p.length;
  while (end > 0 && p[end - 1] === '/') end--;
  return end === 0 ? '' : apply(slice, p, [apply(lastIndexOf, p, ['/', end - 1]) + 1, end]);
}

function joinRoot(p) {
  const parts = apply(split, p, ['/']);
  const kept = [];
  for (let i = 0; i < parts.length; i++) {
    const part = parts[i];
    if (part === '' || part === '.') continue;
    if (part === '..') {
      if (kept.length) kept.length -= 1;
    } else append(kept, part);
  }
  if (kept.length === 0) return '/';
  const joined = `/${apply(join, kept, ['/'])}`;
  return p[p.length - 1] === '/' ? `${joined}/` : joined;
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
    const base = apply(slice, joinRoot(basenameOf(apply(replace, binKey, [/\\|:/g, '/']))), [1]);
    const target = orig[binKey];
    if (typeof target !== 'string' || !base) continue;
    const binTarget = apply(slice, apply(replace, joinRoot(apply(replace, target, [/\\/g, '/'])), [/\\/g, '/']), [1]);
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
  for (let i = 0; i < bin.length; i++) assign(acc, basenameOf(bin[i]), bin[i]);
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
