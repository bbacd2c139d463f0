// Every export and member used as the README shows, compiled with tsc --strict as ES module code
// (module nodenext) and as CommonJS (module commonjs), then run. Each result is checked at run time
// against a checker whose type the compiler holds to the declared type: a property that the runtime
// gives and the declarations lack, one of another kind, or a declared one that is missing fails.
import packspan, {
  getIn, hasIn, SetPropertyKind, DeletePropertyKind, detectSetPropertyPosition, detectDeletePropertyPosition,
  Package,
} from 'packspan';
import editExports, * as edit from 'packspan/edit';
import type { Edit, EditError } from 'packspan/edit';
import * as registry from 'packspan/registry';
import type { Manifest, PickError, PickOptions } from 'packspan/registry';
import type {
  Paths, ValueSpan, SetPropertyPosition, DeletePropertyPosition, Human, Repository, MetaInfo, Version, Dist,
  Position, VersionDiff, PackspanError,
} from 'packspan';

// A check of an unknown value; T is the type it stands for, so that the compiler can hold a checker to a
// declared type. `optional` marks a property that may be absent.
interface Checker<T> {
  (value: unknown, where: string): void;
  readonly optional?: boolean;
  readonly type?: T;
}

function fail(where: string, what: string, value: unknown): never {
  throw new Error(`${where}: expected ${what}, got ${JSON.stringify(value)}`);
}
function primitive<T>(kind: 'string' | 'number' | 'boolean'): Checker<T> {
  return (v, where) => { if (typeof v !== kind) fail(where, kind, v); };
}
const string = primitive<string>('string');
const number = primitive<number>('number');
const boolean = primitive<boolean>('boolean');
function literal<const L extends string | number | null>(expected: L): Checker<L> {
  return (v, where) => { if (v !== expected) fail(where, JSON.stringify(expected), v); };
}
function nullable<T>(inner: Checker<T>): Checker<T | null> {
  return (v, where) => { if (v !== null) inner(v, where); };
}
function optional<T>(inner: Checker<T>): Checker<T | undefined> {
  return Object.assign((v: unknown, where: string) => inner(v, where), { optional: true });
}
function arrayOf<T>(inner: Checker<T>): Checker<T[]> {
  return (v, where) => {
    if (!Array.isArray(v)) fail(where, 'an array', v);
    v.forEach((e, i) => inner(e, `${where}[${i}]`));
  };
}
function tuple<T extends unknown[]>(...items: { [K in keyof T]: Checker<T[K]> }): Checker<T> {
  return (v, where) => {
    if (!Array.isArray(v) || v.length !== items.length) fail(where, `an array of ${items.length}`, v);
    items.forEach((c, i) => c(v[i], `${where}[${i}]`));
  };
}
function plainObject(v: unknown, where: string): asserts v is Record<string, unknown> {
  if (typeof v !== 'object' || v === null || Array.isArray(v)) fail(where, 'an object', v);
}
function record<T>(inner: Checker<T>): Checker<Record<string, T>> {
  return (v, where) => {
    plainObject(v, where);
    for (const [k, e] of Object.entries(v)) inner(e, `${where}.${k}`);
  };
}
// Every declared property, each with its checker: the compiler rejects a missing or extra one.
function object<T>(shape: { [K in keyof T]-?: Checker<T[K]> }): Checker<T> {
  const checkers: Record<string, Checker<unknown>> = shape;
  return (v, where) => {
    plainObject(v, where);
    for (const k of Object.keys(v)) if (!(k in checkers)) fail(`${where}.${k}`, 'no property (none is declared)', v[k]);
    for (const [k, c] of Object.entries(checkers)) {
      if (k in v) c(v[k], `${where}.${k}`);
      else if (!c.optional) fail(`${where}.${k}`, 'a property', undefined);
    }
  };
}
function oneOf<T extends unknown[]>(...options: { [K in keyof T]: Checker<T[K]> }): Checker<T[number]> {
  return (v, where) => {
    const errors: string[] = [];
    for (const c of options) {
      try {
        c(v, where);
        return;
      } catch (err) {
        errors.push((err as Error).message);
      }
    }
    throw new Error(errors.join('; '));
  };
}
// The value as declared, checked at run time; the checker must describe the declared type.
function verify<T>(label: string, value: T, checker: Checker<T>): T {
  checker(value, label);
  return value;
}
function same(label: string, actual: unknown, expected: unknown): void {
  if (JSON.stringify(actual) !== JSON.stringify(expected)) {
    throw new Error(`${label}: got ${JSON.stringify(actual)}, expected ${JSON.stringify(expected)}`);
  }
}

const valueSpan = object<ValueSpan>({ start: number, end: number });
const position: Checker<Position> = tuple<Position>(number, number);
const human = object<Human>({ name: optional(string), email: optional(string), url: optional(string) });
const repository = object<Repository>({ type: optional(string), url: optional(string) });
const setKind = oneOf(literal('Add'), literal('Update'), literal('ParentNotFound'), literal('ParentNotObject'));
const deleteKind = oneOf(literal('FoundAndOnlyOne'), literal('FoundAtStart'), literal('FoundAtMiddle'), literal('NotFound'));
const setPosition: Checker<SetPropertyPosition> = oneOf(
  object<Extract<SetPropertyPosition, { kind: 'Update' }>>({ kind: literal('Update'), start: number, end: number }),
  object<Extract<SetPropertyPosition, { kind: 'Add' }>>({
    kind: literal('Add'), previous: optional(string), start: number, end: number,
  }),
  object<Exclude<SetPropertyPosition, { kind: 'Update' | 'Add' }>>({
    kind: oneOf(literal('ParentNotFound'), literal('ParentNotObject')), start: literal(0), end: literal(0),
  }),
);
const deletePosition = object<DeletePropertyPosition>({ kind: deleteKind, start: number, end: number });
const dist = object<Dist>({
  tarball: optional(string), shasum: optional(string), integrity: optional(string), fileCount: optional(number),
  unpackedSize: optional(number), signatures: optional(arrayOf(object({ sig: optional(string), keyid: optional(string) }))),
  attestations: optional(object({
    url: optional(string), provenance: optional(object({ predicateType: optional(string) })),
  })),
});
const version = object<Version>({
  name: optional(string), version: optional(string), maintainers: optional(arrayOf(human)), dist: optional(dist),
  funding: optional(arrayOf(string)), scripts: optional(record(string)), npmUser: optional(human),
  description: optional(string), hasShrinkwrap: optional(boolean), os: optional(arrayOf(string)),
  cpu: optional(arrayOf(string)), libc: optional(arrayOf(string)),
});
const metaInfo = object<MetaInfo>({
  name: optional(string), description: optional(string), readme: optional(string),
  repository: optional(oneOf(string, repository)), maintainers: optional(arrayOf(human)),
  distTags: optional(record(string)), time: optional(record(string)), isUnpublished: boolean,
  versionKeys: arrayOf(string),
});
const versionDiff = object<VersionDiff>({
  addedVersions: arrayOf(tuple<[string, Position]>(string, position)), removedVersions: arrayOf(string),
});

const bytes = (text: string): Uint8Array => new TextEncoder().encode(text);
const textOf = (json: Uint8Array, span: ValueSpan): string => new TextDecoder().decode(json.subarray(span.start, span.end));

// Path lookup.
const doc = bytes('{"a": {"b": [1, 2]}, "c": "x" }');
const path: Paths = ['a', 'b'];
const span = verify('getIn', getIn(doc, path), nullable(valueSpan));
same('getIn span', span, { start: 12, end: 18 });
if (span !== null) same('getIn text', textOf(doc, span), '[1, 2]');
same('getIn missing', verify('getIn', getIn(doc, ['a', 'z']), nullable(valueSpan)), null);
same('hasIn', verify('hasIn', hasIn(doc, ['a', 'b']), boolean), true);
// A path from a string[] of unknown length, as index.d.ts says.
const keys: string[] = 'a.b'.split('.');
const [first, ...rest] = keys;
if (first !== undefined) same('hasIn from string[]', hasIn(doc, [first, ...rest]), true);
try {
  getIn(doc, ['c', 'd']);
  throw new Error('getIn through a string did not throw');
} catch (err) {
  const e = err as PackspanError;
  verify('error', { code: e.code, message: e.message }, object<Pick<PackspanError, 'code' | 'message'>>({
    code: literal('InvalidArg'), message: string,
  }));
}

// The default exports: the exports objects that the named imports are read from, with no `default`
// member of their own, in their types (WithoutDefault) or at run time.
type WithoutDefault<T> = 'default' extends keyof T ? never : T;
const packspanDefault: WithoutDefault<typeof packspan> = packspan;
const editDefault: WithoutDefault<typeof editExports> = editExports;
const named = {
  getIn, hasIn, SetPropertyKind, DeletePropertyKind, detectSetPropertyPosition, detectDeletePropertyPosition,
  Package,
};
same('default export keys', Object.keys(packspanDefault).sort(), Object.keys(named).sort());
for (const name of Object.keys(named) as (keyof typeof named)[]) {
  if (packspanDefault[name] !== named[name]) throw new Error(`the default export's ${name} is not the named export`);
}
same('default export getIn', packspanDefault.getIn(doc, ['a', 'b']), span);
same('default export Package', new packspanDefault.Package(doc).getInPosition(['a', 'b']), [12, 18]);
if (editDefault.applyEdits !== edit.applyEdits || 'default' in editDefault) {
  throw new Error("packspan/edit's default export is not its exports object");
}

// The enumerations: each member holds its own name.
verify('SetPropertyKind', SetPropertyKind, object<typeof SetPropertyKind>({
  Add: literal('Add'), Update: literal('Update'), ParentNotFound: literal('ParentNotFound'),
  ParentNotObject: literal('ParentNotObject'),
}));
verify('DeletePropertyKind', DeletePropertyKind, object<typeof DeletePropertyKind>({
  FoundAndOnlyOne: literal('FoundAndOnlyOne'), FoundAtStart: literal('FoundAtStart'),
  FoundAtMiddle: literal('FoundAtMiddle'), NotFound: literal('NotFound'),
}));
const kinds: SetPropertyKind[] = Object.values(SetPropertyKind);
kinds.forEach((k, i) => setKind(k, `SetPropertyKind[${i}]`));

// Edit positions, applied as the README's helpers do.
function concat(...parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}
function setProperty(json: Uint8Array, paths: Paths, valueText: string): Uint8Array | null {
  const p = verify('detectSetPropertyPosition', detectSetPropertyPosition(json, paths), setPosition);
  if (p.kind === SetPropertyKind.Update) {
    return concat(json.subarray(0, p.start), bytes(valueText), json.subarray(p.end));
  }
  if (p.kind === SetPropertyKind.Add) {
    const comma = p.previous === undefined ? '' : ',';
    const member = `${comma}${JSON.stringify(paths[paths.length - 1])}:${valueText}`;
    return concat(json.subarray(0, p.start), bytes(member), json.subarray(p.start));
  }
  return null;
}
function deleteProperty(json: Uint8Array, paths: Paths): Uint8Array {
  const p = verify('detectDeletePropertyPosition', detectDeletePropertyPosition(json, paths), deletePosition);
  if (p.kind === DeletePropertyKind.NotFound) return json;
  return concat(json.subarray(0, p.start), json.subarray(p.end));
}
const text = (json: Uint8Array | null): string | null => (json === null ? null : new TextDecoder().decode(json));
const editable = bytes('{"name": "demo", "tags": {"a": 1}}');
same('set Update', text(setProperty(editable, ['name'], '"other"')), '{"name": "other", "tags": {"a": 1}}');
same('set Add', text(setProperty(editable, ['tags', 'b'], '[2]')), '{"name": "demo", "tags": {"a": 1,"b":[2]}}');
same('set Add to {}', text(setProperty(bytes('{"o": {}}'), ['o', 'k'], '1')), '{"o": {"k":1}}');
same('set ParentNotFound', setProperty(editable, ['x', 'y'], '1'), null);
const obj = bytes('{ "a": 1, "b": 2, "c": 3 }');
same('delete first', text(deleteProperty(obj, ['a'])), '{ "b": 2, "c": 3 }');
same('delete last', text(deleteProperty(obj, ['c'])), '{ "a": 1, "b": 2 }');
same('delete only', text(deleteProperty(bytes('{"a": {"b": true}}'), ['a', 'b'])), '{"a": {}}');
same('delete missing', text(deleteProperty(obj, ['z'])), '{ "a": 1, "b": 2, "c": 3 }');

// packspan/edit: the helpers return new bytes, or null where there is nothing to edit.
const pretty = bytes('{\n  "name": "demo",\n  "versions": {}\n}');
same('edit.setProperty', text(edit.setProperty(pretty, ['name'], 'other')), '{\n  "name": "other",\n  "versions": {}\n}');
same('edit.setProperty missing parent', edit.setProperty(pretty, ['x', 'y'], 1), null);
same('edit.deleteProperty', text(edit.deleteProperty(pretty, ['name'])), '{\n  "versions": {}\n}');
same('edit.deleteProperty absent', edit.deleteProperty(pretty, ['x']), null);
const edits: Edit[] = [{ set: ['versions', '1.0.0'], json: '{"name": "demo"}' }, { delete: ['name'] }];
const applied: Uint8Array = edit.applyEdits(pretty, edits);
same('edit.applyEdits', JSON.parse(new TextDecoder().decode(applied)), { versions: { '1.0.0': { name: 'demo' } } });
try {
  edit.applyEdits(pretty, [{ set: ['x', 'y'], value: 1 }]);
  fail('edit.applyEdits', 'a throw', null);
} catch (err) {
  const e = err as EditError;
  verify('edit error', { code: e.code, edit: e.edit }, object<Pick<EditError, 'code' | 'edit'>>({
    code: literal('InvalidArg'), edit: optional(number),
  }));
  same('edit error code', e.code, 'InvalidArg');
  same('edit error edit', e.edit, 0);
}

// packspan/registry: npm's choice of manifest, and one manifest by its key.
const packument = bytes(JSON.stringify({
  name: 'demo', 'dist-tags': { latest: '1.1.0' },
  versions: { '1.0.0': { name: 'demo', version: '1.0.0', bin: 'cli.js' }, '1.1.0': { name: 'demo', version: '1.1.0' } },
}));
const manifest: Checker<Manifest> = (v, where) => plainObject(v, where);
const pickOptions: PickOptions = { nodeVersion: '22.0.0', before: new Date(), avoid: null, includeStaged: false };
same('pickManifest', verify('pickManifest', registry.pickManifest(packument), manifest).version, '1.1.0');
same('pickManifest bin', registry.pickManifest(packument, '1.0.0', pickOptions).bin, { demo: 'cli.js' });
same('readManifest', verify('readManifest', registry.readManifest(packument, '1.0.0'), nullable(manifest)),
  { name: 'demo', version: '1.0.0', bin: 'cli.js' });
same('readManifest missing', registry.readManifest(packument, '2.0.0'), null);
try {
  registry.pickManifest(packument, '^2');
  fail('pickManifest', 'a throw', null);
} catch (err) {
  const e = err as PickError;
  verify('pick error', { code: e.code, wanted: e.wanted, versions: e.versions },
    object<Pick<PickError, 'code' | 'wanted' | 'versions'>>({
      code: oneOf(literal('ETARGET'), literal('ENOVERSIONS'), literal('E403')),
      wanted: optional(nullable(string)), versions: optional(arrayOf(string)),
    }));
  same('pick error', [e.code, e.message], ['ETARGET', 'No matching version found for demo@^2.']);
}

// Package: every getter and method, on a document that gives each a value, then on one that gives
// each its empty answer.
const full = new Package(bytes(JSON.stringify({
  name: 'demo', description: 'A demo', readme: '# demo', 'dist-tags': { latest: '1.1.0' },
  time: { created: '2020-01-01T00:00:00.000Z', unpublished: { time: '2021-01-01T00:00:00.000Z' } },
  maintainers: [{ name: 'ann', email: 'ann@example.com', url: 'https://example.com/ann' }],
  repository: { type: 'git', url: 'git+https://example.com/demo.git' },
  versions: {
    '1.0.0': {
      name: 'demo', version: '1.0.0', maintainers: [{ name: 'ann' }], funding: ['https://example.com/fund'],
      scripts: { test: 'node t' }, _npmUser: { name: 'ann' }, description: 'first', _hasShrinkwrap: false,
      os: ['linux'], cpu: ['x64'], libc: ['glibc'],
      dist: {
        tarball: 'https://example.com/demo-1.0.0.tgz', shasum: 'ab', integrity: 'sha512-x', fileCount: 3,
        unpackedSize: 100, signatures: [{ sig: 's', keyid: 'k' }],
        attestations: { url: 'https://example.com/att', provenance: { predicateType: 'https://example.com/p' } },
      },
    },
    '1.1.0': { name: 'demo', version: '1.1.0' },
  },
})));
const empty = new Package(bytes('{"repository": "github:ann/demo", "time": {"unpublished": null}}'));
for (const [label, pkg] of [['full', full], ['empty', empty]] as const) {
  verify(`${label}.name`, pkg.name, nullable(string));
  verify(`${label}.description`, pkg.description, nullable(string));
  verify(`${label}.readme`, pkg.readme, nullable(string));
  verify(`${label}.distTags`, pkg.distTags, nullable(record(string)));
  verify(`${label}.time`, pkg.time, nullable(record(string)));
  verify(`${label}.maintainers`, pkg.maintainers, nullable(arrayOf(human)));
  verify(`${label}.repository`, pkg.repository, nullable(oneOf(string, repository)));
  verify(`${label}.versions`, pkg.versions, record(version));
  verify(`${label}.getLatestVersion()`, pkg.getLatestVersion(), nullable(version));
  verify(`${label}.getMetaInfo()`, pkg.getMetaInfo(), metaInfo);
  verify(`${label}.isUnpublished`, pkg.isUnpublished, boolean);
  verify(`${label}.diff()`, pkg.diff(['1.0.0', '0.9.0']), versionDiff);
  verify(`${label}.getInPosition()`, pkg.getInPosition(['versions', '1.0.0', 'dist']), nullable(position));
  verify(`${label}.readmePosition`, pkg.readmePosition, nullable(position));
}
same('full.distTags', full.distTags, { latest: '1.1.0' });
same('full.isUnpublished', full.isUnpublished, true);
same('full.getLatestVersion()', full.getLatestVersion(), { name: 'demo', version: '1.1.0' });
same('full.diff()', full.diff(['1.0.0', '0.9.0']).removedVersions, ['0.9.0']);
same('full.versions keys', Object.keys(full.versions), ['1.0.0', '1.1.0']);
same('empty.repository', empty.repository, 'github:ann/demo');
same('empty.getMetaInfo().isUnpublished', empty.getMetaInfo().isUnpublished, true);
same('empty.readmePosition', empty.readmePosition, null);

console.log('usage: every export and member matches its declared type');
