'use strict';
// Each export on a small package document.
const { getIn, hasIn } = require('..');

const doc = Buffer.from(JSON.stringify({
  name: 'demo',
  'dist-tags': { latest: '1.1.0' },
  versions: {
    '1.0.0': { version: '1.0.0', dist: { tarball: 'demo-1.0.0.tgz' } },
    '1.1.0': { version: '1.1.0', dist: { tarball: 'demo-1.1.0.tgz' } },
  },
}, null, 2));

const show = (label, value) => console.log(`${label.padEnd(44)} ${JSON.stringify(value)}`);

const span = getIn(doc, ['versions', '1.1.0', 'dist']);
show("getIn(doc, ['versions', '1.1.0', 'dist'])", span);
console.log(`${'  its text'.padEnd(44)} ${doc.subarray(span.start, span.end).toString().replace(/\s+/g, ' ')}`);
show("getIn(doc, ['versions', '2.0.0'])", getIn(doc, ['versions', '2.0.0']));
show("hasIn(doc, ['dist-tags', 'latest'])", hasIn(doc, ['dist-tags', 'latest']));
show("hasIn(doc, ['dist-tags', 'next'])", hasIn(doc, ['dist-tags', 'next']));
try {
  getIn(doc, ['name', 'first']);
} catch (err) {
  show("getIn(doc, ['name', 'first']) throws", { code: err.code, message: err.message.split('\n')[0] });
}
