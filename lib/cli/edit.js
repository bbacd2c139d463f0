'use strict';
// set and delete: the document with one property given a new value or
// taken out, edited in its text (every other byte stays as it was), to
// standard output or written back to the file.

const { Package, hasIn } = require('../native');
const { applyEdits, deleteProperty } = require('../edit');
const { EXIT, CommandError, UsageError, readInput, needRegularFile, writeInPlace } = require('./io');
const { errorText, errorPlace, describeError } = require('./excerpt');
const { formatFailure, jsonCall } = require('./report');
const { labelOf, formatPath } = require('./text');

const IN_PLACE = { 'in-place': { type: 'boolean', short: 'i' } };
const IN_PLACE_HELP = `  -i, --in-place  write the result back to FILE instead of standard output,
                  as sed -i does: to a new file in the same folder, then
                  renamed over FILE, so that FILE is never left half
                  written. FILE keeps its owner (where allowed) and its
                  mode bits, set-ID bits too; a symbolic link keeps
                  pointing to it. FILE must be a regular file, not a FIFO
                  or /dev/stdin. SIGINT, SIGTERM or SIGHUP meanwhile
                  removes the new file and leaves FILE as it was.`;

// FILE's bytes; the whole text must be one well-formed JSON value, which
// the edit helpers check as they read it. A file to be replaced is looked
// at before it is read: reading a FIFO would take what a writer sends.
async function readDocument(file, inPlace) {
  if (inPlace && file === '-') throw new UsageError('--in-place needs a FILE, not standard input');
  if (inPlace) needRegularFile(file);
  return readInput(file);
}

async function write(file, bytes, inPlace, io) {
  if (inPlace) await writeInPlace(file, bytes);
  else io.out(bytes);
}

// Whether the object that would hold the last key is missing, which is
// "not found": applyEdits throws for it, with no place in the text, as it
// does (with a place) for a text that is not valid or a path through a
// value that is not an object.
function parentMissing(buf, keys) {
  if (keys.length < 2) return false;
  try {
    return !hasIn(buf, keys.slice(0, -1));
  } catch {
    return false;
  }
}

const set = {
  name: 'set',
  synopsis: 'set [-i] [-s] FILE KEY... VALUE',
  summary: 'give the property at a path of keys a new value',
  options: { ...IN_PLACE, string: { type: 'boolean', short: 's' } },
  help: `Prints FILE with the property at the path KEY... set to VALUE: an existing
value is replaced, a missing last key is added as a new member, laid out like
the members beside it. The rest of the text stays byte for byte as it was.
VALUE is JSON text, written as given (quote a string: '"1.2.0"'); with
--string it is taken as a string. FILE must hold one well-formed JSON value.

Options:
${IN_PLACE_HELP}
  -s, --string    take VALUE as a string, not as JSON text
  -h, --help      show this help

Exit status: 0 set, 1 no object holds the path (its parent is missing), 2
usage error (VALUE not one JSON value among them), 3 FILE cannot be read, is
not valid JSON or, with -i, is not a regular file, or a value on the path is
not an object, 4 the result cannot be written.

Examples:
  packspan set package.json dist-tags latest '"1.2.0"' > new.json
  packspan set -i -s package.json dist-tags next 2.0.0-rc.1
  packspan set -i package.json versions 1.2.0 "$(cat manifest.json)"`,
  async run({ values, positionals }, io) {
    if (positionals.length < 3) throw new UsageError('set needs a FILE, at least one KEY and a VALUE');
    const file = positionals[0];
    const keys = positionals.slice(1, -1);
    const value = positionals[positionals.length - 1];
    const text = values.string ? JSON.stringify(value) : value;
    try {
      new Package(Buffer.from(text)); // eslint-disable-line no-new
    } catch (err) {
      throw new UsageError(`VALUE is not one JSON value (${errorText(err)}); give --string to set it as a string`);
    }
    const inPlace = Boolean(values['in-place']);
    const buf = await readDocument(file, inPlace);
    let out;
    try {
      out = applyEdits(buf, [{ set: keys, json: text }]);
    } catch (err) {
      const failure = formatFailure(labelOf(file), describeError(err, buf));
      if (errorPlace(err) === null && parentMissing(buf, keys)) {
        io.err(failure);
        return EXIT.ABSENT;
      }
      throw new CommandError(failure);
    }
    await write(file, out, inPlace, io);
    return EXIT.OK;
  },
};

const del = {
  name: 'delete',
  synopsis: 'delete [-i] FILE KEY...',
  summary: 'take the property at a path of keys out',
  options: IN_PLACE,
  help: `Prints FILE without the property at the path KEY...: the member goes with
the one comma that separates it from a neighbour, and the rest of the text
stays byte for byte as it was. FILE must hold one well-formed JSON value.

Options:
${IN_PLACE_HELP}
  -h, --help      show this help

Exit status: 0 deleted, 1 there is no such property (FILE is left as it
is), 2 usage error, 3 FILE cannot be read, is not valid JSON or, with -i, is
not a regular file, or a value on the path is not an object, 4 the result
cannot be written.

Examples:
  packspan delete package.json versions 0.0.1-bad > new.json
  packspan delete -i package.json time 0.0.1-bad`,
  async run({ values, positionals }, io) {
    const [file, ...keys] = positionals;
    if (file === undefined || keys.length === 0) throw new UsageError('delete needs a FILE and at least one KEY');
    const inPlace = Boolean(values['in-place']);
    const buf = await readDocument(file, inPlace);
    const out = jsonCall(file, buf, () => deleteProperty(buf, keys));
    if (out === null) {
      io.err(`${labelOf(file)}: no value at ${formatPath(keys)}\n`);
      return EXIT.ABSENT;
    }
    await write(file, out, inPlace, io);
    return EXIT.OK;
  },
};

module.exports = [set, del];
