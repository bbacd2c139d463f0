'use strict';
// diff: the versions one package document has that another has not.

const { Package } = require('../native');
const { UsageError, readInput } = require('./io');
const { jsonCall, shown } = require('./report');

// The distinct version keys of a document, in document order: the method
// gives them in no particular order, with the span of each manifest, and
// the spans' starts give the order.
function versionsInOrder(added) {
  return added.sort((a, b) => a[1][0] - b[1][0]).map(([version]) => version);
}

const diff = {
  name: 'diff',
  synopsis: 'diff [--json] OLD NEW',
  summary: 'versions added and removed between two package documents',
  options: { json: { type: 'boolean' } },
  help: `Compares the version keys of two package documents: prints "- VERSION" for
each version that OLD has and NEW has not, in OLD's order, then "+ VERSION"
for each that NEW has and OLD has not, in NEW's order. Versions are compared
as exact strings; one that holds a control character is shown quoted, with
escapes. Either file may be - (standard input), not both.

Options:
  --json      print {"added": [...], "removed": [...]} on one line
  -h, --help  show this help

Exit status: 0 compared (whether or not they differ), 1 a file invalid or
unreadable, 2 usage error.

Examples:
  packspan diff stored/express.json fresh/express.json
  curl -s URL | packspan diff --json stored/express.json -`,
  async run({ values, positionals }, io) {
    if (positionals.length !== 2) throw new UsageError('diff needs two files, OLD and NEW');
    const [oldFile, newFile] = positionals;
    if (oldFile === '-' && newFile === '-') throw new UsageError('standard input (-) can be read only once');
    const open = async (file) => {
      const buf = await readInput(file);
      return jsonCall(file, buf, () => new Package(buf));
    };
    const oldPkg = await open(oldFile);
    const newPkg = await open(newFile);
    const oldVersions = versionsInOrder(oldPkg.diff([]).addedVersions);
    const { addedVersions, removedVersions } = newPkg.diff(oldVersions);
    const gone = new Set(removedVersions);
    const removed = oldVersions.filter((v) => gone.has(v));
    const added = versionsInOrder(addedVersions);
    if (values.json) io.out(`${JSON.stringify({ added, removed })}\n`);
    else io.out(removed.map((v) => `- ${shown(v)}\n`).join('') + added.map((v) => `+ ${shown(v)}\n`).join(''));
    return 0;
  },
};

module.exports = [diff];
