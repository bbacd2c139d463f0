'use strict';
// diff: the versions one package document has that another has not.

const { Package } = require('../native');
const { EXIT, UsageError, readInput } = require('./io');
const { jsonCall } = require('./report');
const { memberNames } = require('./members');
const { shown, jsonLine } = require('./text');

// The versions of `added` (pkg.diff's [version, span] pairs) in the order
// of their first occurrence among the keys of `versions`, as pkg.diff
// counts a repeated key: the span that pkg.diff gives is that of the last
// occurrence, and its order is not promised.
function versionsInOrder(pkg, buf, added) {
  const span = pkg.getInPosition(['versions']);
  const first = new Map();
  if (span && buf[span[0]] === 0x7b) {
    for (const { name, offset } of memberNames(buf, span[0], span[1])) if (!first.has(name)) first.set(name, offset);
  }
  const place = ([version, [start]]) => first.get(version) ?? start;
  return added.map((entry) => [place(entry), entry[0]]).sort((a, b) => a[0] - b[0]).map(([, version]) => version);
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

A version that stands twice in a document counts once, in the place of
its first occurrence.

Options:
  --json      print {"addedVersions": [...], "removedVersions": [...]} on
              one line, named as pkg.diff() names them
  -h, --help  show this help

Exit status: 0 compared (whether or not they differ), 2 usage error, 3 a file
invalid or unreadable, 4 standard output cannot be written.

Examples:
  packspan diff stored/express.json fresh/express.json
  curl -s URL | packspan diff --json stored/express.json -`,
  async run({ values, positionals }, io) {
    if (positionals.length !== 2) throw new UsageError('diff needs two files, OLD and NEW');
    const [oldFile, newFile] = positionals;
    if (oldFile === '-' && newFile === '-') throw new UsageError('standard input (-) can be read only once');
    const open = async (file) => {
      const buf = await readInput(file);
      return { buf, pkg: jsonCall(file, buf, () => new Package(buf)) };
    };
    const old = await open(oldFile);
    const fresh = await open(newFile);
    const oldVersions = versionsInOrder(old.pkg, old.buf, old.pkg.diff([]).addedVersions);
    const diffs = fresh.pkg.diff(oldVersions);
    const gone = new Set(diffs.removedVersions);
    const removedVersions = oldVersions.filter((v) => gone.has(v));
    const addedVersions = versionsInOrder(fresh.pkg, fresh.buf, diffs.addedVersions);
    if (values.json) io.out(jsonLine({ addedVersions, removedVersions }));
    else io.out(removedVersions.map((v) => `- ${shown(v)}\n`).join('') + addedVersions.map((v) => `+ ${shown(v)}\n`).join(''));
    return EXIT.OK;
  },
};

module.exports = [diff];
