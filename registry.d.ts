// Types of packspan/registry.

import type { PackspanError } from './index';

/** A value as JSON.parse builds it. */
export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

/**
 * One version's manifest, every field as the document has it (JSON.parse's value), `bin` normalised by
 * pickManifest. A field that the manifest lacks reads as `undefined`.
 */
export interface Manifest {
  [field: string]: JsonValue | undefined;
}

/** A manifest that pickManifest picked with `avoid`, with the flags npm-pick-manifest sets. */
export interface PickedManifest extends Manifest {
  /** The version is in the `avoid` range (and `avoidStrict` found nothing better, or was not asked for). */
  _shouldAvoid?: true;
  /** `avoidStrict` went outside `wanted` to leave the avoided range. */
  _outsideDependencyRange?: true;
  /** With `_outsideDependencyRange`: whether it went to another major version (`*`) or stayed in `^version`. */
  _isSemVerMajor?: boolean;
}

/** The options of npm-pick-manifest, read from the object's own properties. */
export interface PickOptions {
  /** The tag that an absent `wanted` names, and whose version `*` and ranges take first when it fits; `latest` by default. */
  defaultTag?: string;
  /** Only versions that `time` dates at or before this (anything `new Date()` reads); versions without a date count as before. */
  before?: string | number | Date | null;
  /** Checked against each manifest's `engines.node`; `process.version` by default, `null` for no check. */
  nodeVersion?: string | null;
  /** Checked against each manifest's `engines.npm`; no check by default. */
  npmVersion?: string | null;
  /** Whether the versions of `stagedVersions.versions` count too (after all others). */
  includeStaged?: boolean;
  /** A range of versions to take only when nothing else fits; the manifest picked in it gets `_shouldAvoid`. */
  avoid?: string | null;
  /** With `avoid`: go outside `wanted` (to `^version`, then `*`) rather than pick an avoided version, or throw. */
  avoidStrict?: boolean;
}

/**
 * Why nothing was picked: `ETARGET` (nothing matches, or `avoidStrict` found only avoided versions),
 * `ENOVERSIONS` (no version at all, or none before `before`) or `E403` (the version picked is restricted by
 * `policyRestrictions`), with npm-pick-manifest's message and properties.
 */
export interface PickError extends Error {
  code: 'ETARGET' | 'ENOVERSIONS' | 'E403';
  /** `wanted` as given. */
  wanted?: string | null;
  /** The keys of the document's `versions`. */
  versions?: string[];
  /** The document's `name`. */
  name: string;
  /** What kind of request `wanted` is: `tag`, `version` or `range` (not for `avoidStrict`'s error). */
  type?: 'tag' | 'version' | 'range';
  /** The document's `dist-tags` (`ETARGET` and `E403` other than `avoidStrict`'s). */
  distTags?: JsonValue;
  /** The default tag in use (`ETARGET` and `E403` other than `avoidStrict`'s). */
  defaultTag?: string;
  /** The `before` option as given (`ENOVERSIONS` and `avoidStrict`'s `ETARGET`). */
  before?: string | number | Date | null;
  /** The `avoid` option as given (`avoidStrict`'s `ETARGET`). */
  avoid?: string | null;
}

/**
 * The manifest that npm-pick-manifest 12 picks from JSON.parse of `json` for `wanted`: a tag, a version (read
 * loosely) or a range; without it, the default tag's version, or the best version when that does not fit.
 * Throws a {@link PickError} when nothing fits, a {@link PackspanError} (`InvalidArg`, with `offset`, `line` and
 * `column`) when `json` is not one well-formed JSON value, and a `TypeError` (`ERR_INVALID_ARG_TYPE`) for an
 * argument of the wrong kind.
 */
export function pickManifest(json: Uint8Array, wanted?: string | null, options?: PickOptions): PickedManifest;

/**
 * The manifest under exactly the key `version` of the document's `versions` (the last of a repeated key), as
 * JSON.parse gives it, or `null` when there is none. Throws as {@link pickManifest} does for bad JSON.
 */
export function readManifest(json: Uint8Array, version: string): Manifest | null;

export type { PackspanError };
