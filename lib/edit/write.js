'use strict';
// The new text: the input with the planned changes made, written once.

const { getPrototypeOf, getOwnPropertyDescriptor } = Object;
const { apply } = Reflect;
const allocUnsafe = Buffer.allocUnsafe;
const byteLength = Buffer.byteLength;
const utf8Write = Buffer.prototype.utf8Write;
const typedArray = getPrototypeOf(Uint8Array.prototype);
const setBytes = typedArray.set;
const subarray = typedArray.subarray;
const lengthOf = getOwnPropertyDescriptor(typedArray, 'length').get;
const sortArray = Array.prototype.sort;

// The new text: the input with `changes` made, written into one buffer of
// its final size.
function write(json, changes) {
  apply(sortArray, changes, [(a, b) => a[0] - b[0] || a[1] - b[1]]);
  const size = apply(lengthOf, json, []);
  let total = size;
  for (let c = 0; c < changes.length; c++) {
    const change = changes[c];
    total -= change[1] - change[0];
    const pieces = change[2];
    for (let p = 0; p < pieces.length; p++) {
      const piece = pieces[p];
      total += typeof piece === 'string' ? byteLength(piece, 'utf8') : apply(lengthOf, piece, []);
    }
  }
  const out = allocUnsafe(total);
  let from = 0;
  let to = 0;
  for (let c = 0; c < changes.length; c++) {
    const start = changes[c][0];
    const end = changes[c][1];
    const pieces = changes[c][2];
    if (start < from) throw new Error('packspan/edit: overlapping changes (a fault of this module)');
    apply(setBytes, out, [apply(subarray, json, [from, start]), to]);
    to += start - from;
    for (let p = 0; p < pieces.length; p++) {
      const piece = pieces[p];
      if (typeof piece === 'string') {
        to += apply(utf8Write, out, [piece, to]);
      } else {
        apply(setBytes, out, [piece, to]);
        to += apply(lengthOf, piece, []);
      }
    }
    from = end;
  }
  apply(setBytes, out, [apply(subarray, json, [from, size]), to]);
  to += size - from;
  if (to !== total) throw new Error('packspan/edit: the new text has another length than planned (a fault of this module)');
  return out;
}

module.exports = { write };
