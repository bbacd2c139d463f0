'use strict';
// Calls of every export and member on texts nested `depth` levels deep.
// `run(depth)` gives [what, outcome] pairs, an outcome being
// { value } or { error: { code, message } }. Loaded as a worker's script,
// it runs with workerData.depth and posts the pairs.
const { isMainThread, parentPort, workerData } = require('node:worker_threads');

const packspan = require('../../..');
const registry = require('../../../registry');

const { Package } = packspan;

function texts(depth) {
  const arrays = '['.repeat(depth) + ']'.repeat(depth);
  const objects = `${'{"a":'.repeat(depth)}1${'}'.repeat(depth)}`;
  return {
    arrays,
    objects,
    // Unbalanced: the text ends inside them.
    opened: '['.repeat(depth),
    openedMixed: '[{"":'.repeat(depth),
    // A package document with deep values everywhere a member must pass
    // them: before the key it wants, inside manifests, inside time.
    document: `{"name":"deep","readme":"r","x":${arrays},"versions":{"1.0.0":{"x":${arrays}},` +
      `"2.0.0":{"funding":${arrays}}},"dist-tags":{"latest":"1.0.0"},"time":{"t":${objects}},"b":1}`,
  };
}

function outcome(fn) {
  try {
    return { value: fn() };
  } catch (err) {
    return { error: { code: err.code, message: String(err.message).split(' at line')[0] } };
  }
}

function run(depth) {
  const t = texts(depth);
  const b = Object.fromEntries(Object.entries(t).map(([k, v]) => [k, new Uint8Array(Buffer.from(v))]));
  const down = Array(depth).fill('a');
  const calls = [
    ['getIn arrays [a]', () => packspan.getIn(b.arrays, ['a'])],
    ['getIn objects a x depth', () => packspan.getIn(b.objects, down)],
    ['getIn objects [a]', () => packspan.getIn(b.objects, ['a'])],
    ['getIn opened [a]', () => packspan.getIn(b.opened, ['a'])],
    ['getIn openedMixed [a]', () => packspan.getIn(b.openedMixed, ['a'])],
    ['getIn document [b]', () => packspan.getIn(b.document, ['b'])],
    ['hasIn document [c]', () => packspan.hasIn(b.document, ['c'])],
    ['hasIn objects a x depth', () => packspan.hasIn(b.objects, down)],
    ['set document [c]', () => packspan.detectSetPropertyPosition(b.document, ['c'])],
    ['set objects a x depth', () => packspan.detectSetPropertyPosition(b.objects, down)],
    ['set objects [a, b]', () => packspan.detectSetPropertyPosition(b.objects, ['a', 'b'])],
    ['delete document [x]', () => packspan.detectDeletePropertyPosition(b.document, ['x'])],
    ['delete document [b]', () => packspan.detectDeletePropertyPosition(b.document, ['b'])],
    ['delete objects a x depth', () => packspan.detectDeletePropertyPosition(b.objects, down)],
    ['new Package arrays', () => new Package(b.arrays) instanceof Package],
    ['new Package opened', () => new Package(b.opened)],
    ['new Package openedMixed', () => new Package(b.openedMixed)],
  ];
  const doc = new Package(b.document);
  const objects = new Package(b.objects);
  calls.push(
    ['name', () => doc.name],
    ['readme', () => doc.readme],
    ['readmePosition', () => doc.readmePosition],
    ['distTags', () => doc.distTags],
    ['time', () => doc.time],
    ['maintainers', () => doc.maintainers],
    ['repository', () => doc.repository],
    ['description', () => doc.description],
    ['isUnpublished', () => doc.isUnpublished],
    ['versions', () => doc.versions],
    ['getLatestVersion', () => doc.getLatestVersion()],
    ['getMetaInfo', () => doc.getMetaInfo()],
    ['diff', () => doc.diff(['2.0.0', '3.0.0'])],
    ['getInPosition [b]', () => doc.getInPosition(['b'])],
    ['getInPosition time t a x depth', () => doc.getInPosition(['time', 't', ...down])],
    ['getInPosition objects a x depth', () => objects.getInPosition(down)],
    ['getMetaInfo arrays', () => new Package(b.arrays).getMetaInfo()],
    ['versions objects', () => objects.versions],
    ['pickManifest document', () => Object.keys(registry.pickManifest(b.document))],
    ['pickManifest document ^2', () => Object.keys(registry.pickManifest(b.document, '^2'))],
    ['readManifest document 2.0.0', () => Object.keys(registry.readManifest(b.document, '2.0.0'))],
    ['pickManifest objects', () => registry.pickManifest(b.objects)],
    ['pickManifest opened', () => registry.pickManifest(b.opened)],
  );
  return calls.map(([what, fn]) => [what, outcome(fn)]);
}

module.exports = { run, texts };

if (!isMainThread && workerData?.deepBattery) parentPort.postMessage(run(workerData.depth));
