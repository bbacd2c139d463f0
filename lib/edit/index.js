'use strict';
// packspan/edit: set and delete properties of a JSON text held in bytes,
// giving a new Buffer and leaving the input as it was. The positions of all
// the edits come from one pass of the native lookup over the input
// (plan.js); the new text is written once, into one buffer of its final
// size, from the input's own bytes and the inserted texts (write.js).

const { copyPath, readEdits, valueText, unshared } = require('./edits.js');
const { plan } = require('./plan.js');
const { write } = require('./write.js');

/**
 * Applies set and delete edits to the JSON text `json` in one go.
 */
function applyEdits(json, edits) {
  const list = readEdits(edits);
  const text = unshared(json);
  return write(text, plan(text, list, 'throw'));
}

/**
 * A new Buffer: `json` with the property at `paths` set to `value`; null
 * when the object that would hold it is missing.
 */
function setProperty(json, paths, value) {
  const keys = copyPath(paths);
  const list = [{ kind: 'set', keys, text: valueText(value, 0, 'setProperty'), raw: false }];
  const text = unshared(json);
  const changes = plan(text, list, 'null');
  return changes === null ? null : write(text, changes);
}

/**
 * A new Buffer: `json` without the property at `paths`; null when it has
 * no such property.
 */
function deleteProperty(json, paths) {
  const list = [{ kind: 'delete', keys: copyPath(paths), text: null, raw: false }];
  const text = unshared(json);
  const changes = plan(text, list, 'null');
  return changes === null ? null : write(text, changes);
}

module.exports = { setProperty, deleteProperty, applyEdits };
