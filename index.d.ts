/// Position-aware access to JSON text held in byte arrays.

/** Where one value lies in a text: byte offsets, `end` exclusive, surrounding whitespace left out. */
export interface ValueSpan {
  /** Offset of the value's first byte. */
  start: number;
  /** One past the value's last byte. */
  end: number;
}

/** A path of object keys, outermost first; at least one key. Every element is a key (no array indexes). */
export type Paths = readonly string[];

/** The JSON text: UTF-8 bytes, read in place for the duration of the call. */
export type JsonBytes = Uint8Array;

/**
 * Where the value at `paths` lies in `json`, or `null` when some object on the path lacks the key.
 * Throws a {@link PackspanError} on bad arguments, on malformed text before or at the value, and on a
 * path that runs through a value that is not an object.
 */
export function getIn(json: JsonBytes, paths: Paths): ValueSpan | null;

/** Whether {@link getIn} would find a value; throws exactly when `getIn` would. */
export function hasIn(json: JsonBytes, paths: Paths): boolean;

/** How a property set would edit the text: each member holds its own name. */
export declare const SetPropertyKind: {
  readonly Add: 'Add';
  readonly Update: 'Update';
  readonly ParentNotFound: 'ParentNotFound';
  readonly ParentNotObject: 'ParentNotObject';
};
export type SetPropertyKind = (typeof SetPropertyKind)[keyof typeof SetPropertyKind];

/** Where in its object a deleted property stood: each member holds its own name. */
export declare const DeletePropertyKind: {
  readonly FoundAndOnlyOne: 'FoundAndOnlyOne';
  readonly FoundAtStart: 'FoundAtStart';
  readonly FoundAtMiddle: 'FoundAtMiddle';
  readonly NotFound: 'NotFound';
};
export type DeletePropertyKind = (typeof DeletePropertyKind)[keyof typeof DeletePropertyKind];

/** How to set a property by editing the text in place. */
export type SetPropertyPosition =
  /** Replace the bytes `start..end` (the old value's text) with the new value's. */
  | { kind: 'Update'; start: number; end: number }
  /**
   * Insert a member at `start` (= `end`, the object's closing brace). `previous`, the decoded name of
   * the object's last member, is present only when it has members: the new one then needs a comma.
   */
  | { kind: 'Add'; previous?: string; start: number; end: number }
  /** A key before the last is missing (`start` and `end` 0). `ParentNotObject` is not returned. */
  | { kind: 'ParentNotFound' | 'ParentNotObject'; start: 0; end: 0 };

/**
 * How setting the property at `paths` would edit `json`; the text is not changed. Throws a
 * {@link PackspanError} as {@link getIn} does, and when the object that gets a new member is malformed.
 */
export function detectSetPropertyPosition(json: JsonBytes, paths: Paths): SetPropertyPosition;

/** The bytes to cut to delete a property: the member and one comma next to it. */
export interface DeletePropertyPosition {
  kind: DeletePropertyKind;
  /** First byte to cut; 0 for `NotFound`. */
  start: number;
  /** One past the last byte to cut; 0 for `NotFound`. */
  end: number;
}

/**
 * Which bytes of `json` to cut to delete the property at `paths` (its first occurrence, if the object
 * repeats the key); the text is not changed. Throws a {@link PackspanError} as {@link getIn} does, and
 * when the object that holds the property is malformed.
 */
export function detectDeletePropertyPosition(json: JsonBytes, paths: Paths): DeletePropertyPosition;

/** A person named by a package document (a maintainer); a field the document leaves out is absent. */
export interface Human {
  name?: string;
  email?: string;
  url?: string;
}

/** Where a package's source lives; a field the document leaves out is absent. */
export interface Repository {
  type?: string;
  url?: string;
}

/**
 * The one-call summary of a package document ({@link Package.getMetaInfo}). The first seven properties
 * are present only when the document has the field (not `null`); the last two always are.
 */
export interface MetaInfo {
  name?: string;
  description?: string;
  readme?: string;
  /** The document's string, or its repository object. */
  repository?: string | Repository;
  maintainers?: Human[];
  /** `dist-tags`; key order is not defined. */
  distTags?: Record<string, string>;
  /** The string members of `time` other than `unpublished`; absent when there are none. Key order is not defined. */
  time?: Record<string, string>;
  /** Whether `time` has a member named `unpublished`, whatever it holds. */
  isUnpublished: boolean;
  /** The keys of `versions` in document order; a repeated key is listed again. */
  versionKeys: string[];
}

/** A version manifest as `versions` and `getLatestVersion()` give it; fields the manifest lacks are absent. */
export interface Version {
  name?: string;
  version?: string;
  maintainers?: Human[];
  dist?: Dist;
  funding?: string[];
  /** Key order is not defined. */
  scripts?: Record<string, string>;
  /** From `_npmUser`. */
  npmUser?: Human;
  description?: string;
  /** From `_hasShrinkwrap`. */
  hasShrinkwrap?: boolean;
  os?: string[];
  cpu?: string[];
  libc?: string[];
}

/** A manifest's `dist`: where its tarball is and how to check it. */
export interface Dist {
  tarball?: string;
  shasum?: string;
  integrity?: string;
  fileCount?: number;
  unpackedSize?: number;
  signatures?: Signature[];
  attestations?: Attestation;
}

export interface Signature {
  sig?: string;
  keyid?: string;
}

export interface Attestation {
  url?: string;
  provenance?: Provenance;
}

export interface Provenance {
  predicateType?: string;
}

/** Byte offsets `[start, end]` in the document text, counted from the first byte of its top-level value. */
export type Position = [start: number, end: number];

/** The result of {@link Package.diff}. */
export interface VersionDiff {
  /** Each version key of the document not passed in, once, with the span of its (last) manifest. */
  addedVersions: Array<[version: string, manifest: Position]>;
  /** Each string passed in that is not a version key, once. */
  removedVersions: string[];
}

/**
 * One npm package document. The constructor checks that `data` holds exactly one JSON value with only
 * whitespace around it, valid UTF-8 throughout, and keeps its own copy of the value's bytes; every member
 * reads that copy again, and nothing is cached. Members called on anything that is not a `Package` throw
 * a {@link PackspanError} (a method may get the host's `TypeError: Illegal invocation` first).
 */
export declare class Package {
  /** Throws a {@link PackspanError} (`InvalidArg`) for anything but one well-formed JSON value in a `Uint8Array`. */
  constructor(data: Uint8Array);
  /** The top-level `description` when it is a string, else `null`. */
  readonly description: string | null;
  /**
   * The version keys of the document beyond `knownVersions`, and the strings of `knownVersions` that are not
   * version keys. Order unspecified (currently document order and argument order).
   */
  diff(knownVersions: readonly string[]): VersionDiff;
  /** The string members of `dist-tags`; `{}` for a value that is not an object, `null` when missing or `null`. */
  readonly distTags: Record<string, string> | null;
  /**
   * Where the value at `paths` lies, or `null` when there is none (also for a key applied to a value that is not
   * an object). Throws only for a bad `paths`.
   */
  getInPosition(paths: Paths): Position | null;
  /** The manifest that `dist-tags.latest` names, or `null`; never throws for content. */
  getLatestVersion(): Version | null;
  /**
   * Reads the whole document once, strictly: a field of the wrong kind, a field named twice, or a
   * document that is not an object (or an array of the eight fields) throws a {@link PackspanError}.
   * Version manifests are passed over, not decoded.
   */
  getMetaInfo(): MetaInfo;
  /** Whether `time` has a member `unpublished` holding a string or an object; never throws for content. */
  readonly isUnpublished: boolean;
  /** The elements of `maintainers` that read as people; `[]` for a value that is not an array, `null` when missing or `null`. */
  readonly maintainers: Human[] | null;
  /** The top-level `name` when it is a string, else `null`. */
  readonly name: string | null;
  /** The top-level `readme` when it is a string, else `null`. */
  readonly readme: string | null;
  /** Where the top-level `readme` lies, of whatever kind, or `null`. */
  readonly readmePosition: Position | null;
  /** The top-level `repository`: its string, or a repository object, else `null`. */
  readonly repository: string | Repository | null;
  /** The string members of `time`; `{}` for a value that is not an object, `null` when missing or `null`. */
  readonly time: Record<string, string> | null;
  /** Every manifest by version key (the later of a repeated key); throws when one does not read. */
  readonly versions: Record<string, Version>;
}

/** The status texts that a thrown error carries in `code`. */
export type StatusCode =
  | 'Ok' | 'InvalidArg' | 'ObjectExpected' | 'StringExpected' | 'NameExpected' | 'FunctionExpected'
  | 'NumberExpected' | 'BooleanExpected' | 'ArrayExpected' | 'GenericFailure' | 'PendingException'
  | 'Cancelled' | 'EscapeCalledTwice' | 'HandleScopeMismatch' | 'CallbackScopeMismatch' | 'QueueFull'
  | 'Closing' | 'BigintExpected' | 'DateExpected' | 'ArrayBufferExpected'
  | 'DetachableArraybufferExpected' | 'WouldDeadlock' | 'NoExternalBuffersAllowed' | 'Unknown';

/**
 * What the module throws: a plain `Error` with a status `code`. An error about JSON text that has a
 * position (every syntax, type and UTF-8 error; not the 4 GB limit) also has `offset`, `line` and
 * `column`; a manifest of `versions` that does not read adds `version`, its key.
 */
export interface PackspanError extends Error {
  code: StatusCode;
  /** Byte offset of the fault in the caller's input (for a `Package`, the bytes given to the constructor). */
  offset?: number;
  /** 1-based line of `offset` in that input. */
  line?: number;
  /** 1-based column of `offset`, in bytes from the line's start. */
  column?: number;
  /** `versions` only: the key of the manifest that did not read. */
  version?: string;
}
