'use strict';
// Writing and reading own properties only, whatever code has put on
// Object.prototype or Array.prototype: a setter or a read-only property
// there neither sees nor blocks what this module writes, and nothing there
// is read in place of a missing own member.

const { hasOwn, defineProperty } = Object;

// Defines an own data property, as assignment to a fresh plain object would
// make it, without asking the prototype chain (of the object or of the
// descriptor).
function defineOwn(object, key, value) {
  defineProperty(object, key, { __proto__: null, value, writable: true, enumerable: true, configurable: true });
}

// Appends `value` to the array `list`: by assignment where no prototype has
// an element at that index (`in` asks the whole chain), else by definition.
function append(list, value) {
  const i = list.length;
  if (i in list) defineOwn(list, i, value);
  else list[i] = value;
}

// value[key] for an own member of `value`, else undefined.
function ownMember(value, key) {
  return value !== null && value !== undefined && hasOwn(value, key) ? value[key] : undefined;
}

module.exports = { defineOwn, append, ownMember };
