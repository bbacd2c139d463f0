'use strict';
// pick: the manifest that npm would install for a tag, a version or a
// range, from a package document, through packspan/registry.

const semver = require('semver');

const { pickManifest } = require('../registry');
const { defineOwn } = require('../registry/own');
const { EXIT, CommandError, UsageError, readInput } = require('./io');
const { describeError } = require('./excerpt');
const { formatFailure } = require('./report');
const { escaped, labelOf } = require('./text');

// Exit status for a FILE that cannot be read or holds no valid JSON.
const UNREADABLE = EXIT.INPUT;

// What npm-package-arg says of a WANTED that is no tag, version or range.
const isBadWanted = (err) => err.code === 'EINVALIDTAGNAME' || err.message === 'Only tag, version, and range are supported';

// The options for pickManifest from the command line's.
function pickOptions(values) {
  const options = {};
  if (values.before !== undefined) {
    if (Number.isNaN(new Date(values.before).getTime())) throw new UsageError(`--before: not a date: ${JSON.stringify(values.before)}`);
    options.before = values.before;
  }
  if (values.node !== undefined) {
    if (semver.valid(values.node) === null) throw new UsageError(`--node: not a version: ${JSON.stringify(values.node)}`);
    options.nodeVersion = values.node;
  }
  return options;
}

// The text to print: the manifest, or one field's value (nothing for a
// field that it lacks), or an object of the fields that it has, in the
// order asked.
function shown(manifest, fields) {
  const own = (key) => manifest !== null && typeof manifest === 'object' && Object.hasOwn(manifest, key);
  if (fields === undefined) return `${JSON.stringify(manifest, null, 2)}\n`;
  if (fields.length === 1) return own(fields[0]) ? `${JSON.stringify(manifest[fields[0]], null, 2)}\n` : '';
  const picked = {};
  for (const key of fields) if (own(key)) defineOwn(picked, key, manifest[key]);
  return `${JSON.stringify(picked, null, 2)}\n`;
}

const pick = {
  name: 'pick',
  synopsis: 'pick FILE [WANTED] [--field KEY]...',
  summary: 'print the manifest that npm picks for a tag, a version or a range',
  options: { before: { type: 'string' }, node: { type: 'string' }, field: { type: 'string', multiple: true } },
  help: `Prints, as JSON, the manifest that npm would install from the package
document FILE for WANTED: a tag, a version or a range (by default the latest
tag, or the best version when that does not fit), chosen as npm-pick-manifest
chooses it, bin normalised. Only what the choice needs is read.

Options:
  --before DATE   only versions published at or before DATE (by "time")
  --node VERSION  the Node.js version that "engines" must fit (default: this
                  one's, ${process.version})
  --field KEY     print only that top-level field's value; given more than
                  once, an object of them (a field the manifest lacks is
                  left out, and prints nothing alone)
  -h, --help      show this help

Exit status: 0 picked, 1 nothing matches (npm's message: ETARGET,
ENOVERSIONS or E403), 2 usage error (WANTED no tag, version or range among
them), 3 FILE cannot be read or is not valid JSON.

Examples:
  packspan pick express.json
  packspan pick express.json ^4 --field version --field dist
  curl -s URL | packspan pick - 18.x --node 16.20.0 --before 2024-01-01`,
  async run({ values, positionals }, io) {
    if (positionals.length < 1 || positionals.length > 2) throw new UsageError('pick needs a FILE and at most one WANTED');
    const [file, wanted] = positionals;
    const options = pickOptions(values);
    let buf;
    try {
      buf = await readInput(file);
    } catch (err) {
      if (!(err instanceof CommandError)) throw err;
      io.err(`${err.message}\n`);
      return UNREADABLE;
    }
    let manifest;
    try {
      manifest = pickManifest(buf, wanted, options);
    } catch (err) {
      if (err.code === 'InvalidArg') {
        io.err(formatFailure(labelOf(file), describeError(err, buf)));
        return UNREADABLE;
      }
      if (isBadWanted(err)) throw new UsageError(err.message);
      // npm's message, its lines as they are (an E403 lists the reasons on
      // lines of their own), each with its control characters escaped.
      io.err(`${labelOf(file)}: ${err.message.split('\n').map(escaped).join('\n')}\n`);
      return EXIT.ABSENT;
    }
    io.out(shown(manifest, values.field));
    return 0;
  },
};

module.exports = [pick];
