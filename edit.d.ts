// Types of packspan/edit.

import type { PackspanError, Paths } from './index';

/**
 * The new text, a Node.js Buffer: typed as one where the Node.js types are present, and as the
 * Uint8Array it is where they are not.
 */
export type EditedText = typeof globalThis extends { Buffer: { alloc(size: number): infer B } } ? B : Uint8Array;

/**
 * What the helpers throw: the main module's errors (a JSON error of the input or of a raw value has
 * `offset`, `line` and `column`), with `edit`, the index of the edit concerned, where there is one;
 * a contradiction also has `other`, the edit it contradicts, and `path`.
 */
export interface EditError extends PackspanError {
  edit?: number;
  other?: number;
  path?: Paths;
}

/** One edit of `applyEdits`: a set with a JavaScript value, a set with raw JSON text, or a delete. */
export type Edit =
  | { set: Paths; value: unknown }
  | { set: Paths; json: string | Uint8Array }
  | { delete: Paths };

/**
 * `json` with the property at `paths` set to `value` (written as `JSON.stringify` writes it), as a
 * new Buffer; `null` when the object that would hold the property is missing. An existing value
 * is replaced; a new member is added after the object's last one, laid out like it.
 * Throws (`code` `"InvalidArg"`) when `json` is not exactly one well-formed JSON value, when the
 * path runs through a value that is not an object, or when `value` has no JSON form (`undefined`,
 * a function, a symbol, or a value that holds a BigInt or a cycle: with `edit` 0); what the value's
 * own `toJSON` or getters throw goes on unchanged.
 */
export function setProperty(json: Uint8Array, paths: Paths, value: unknown): EditedText | null;

/**
 * `json` without the property at `paths`, as a new Buffer; `null` when there is no such property.
 * Throws as `setProperty` does.
 */
export function deleteProperty(json: Uint8Array, paths: Paths): EditedText | null;

/**
 * `json` with all `edits` made, as one new Buffer, every position taken from `json` as it is.
 * A set whose object is missing, two edits of one property (other than two deletes), and an edit
 * inside a property that another edit sets or deletes throw an Error with `code` `"InvalidArg"`,
 * `edit` (the index of the edit) and `path`; a delete of an absent property changes nothing.
 */
export function applyEdits(json: Uint8Array, edits: readonly Edit[]): EditedText;
