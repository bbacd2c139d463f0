'use strict';
// get and has: the value at a path of keys, found by a forward scan that
// stops at its end.

const { getIn, hasIn } = require('../native');
const { UsageError, readInput } = require('./io');
const { labelOf, formatPath, jsonCall } = require('./report');

function fileAndKeys(name, positionals) {
  const [file, ...keys] = positionals;
  if (file === undefined || keys.length === 0) throw new UsageError(`${name} needs a FILE and at least one KEY`);
  return { file, keys };
}

const get = {
  name: 'get',
  synopsis: 'get [--span] FILE KEY...',
  summary: 'print the JSON text of the value at a path of keys',
  options: { span: { type: 'boolean' } },
  help: `Prints the JSON text of the value at the path KEY... in FILE, as it stands
in the file (a string keeps its quotes and escapes), followed by a line feed.
Each KEY is an object member name, outermost first; there are no array
indexes. Only the text up to the end of the value is read and checked.

Options:
  --span      print the value's start and end byte offsets instead
              (end is one past the last byte), as "START END"
  -h, --help  show this help

Exit status: 0 found, 1 not found or the JSON is invalid, 2 usage error.

Examples:
  packspan get package.json dist-tags latest
  packspan get --span package.json versions 1.0.0
  curl -s URL | packspan get - versions 1.0.0 dist tarball`,
  async run({ values, positionals }, io) {
    const { file, keys } = fileAndKeys('get', positionals);
    const buf = await readInput(file);
    const span = jsonCall(file, buf, () => getIn(buf, keys));
    if (span === null) {
      io.err(`${labelOf(file)}: no value at ${formatPath(keys)}\n`);
      return 1;
    }
    if (values.span) io.out(`${span.start} ${span.end}\n`);
    else {
      io.out(buf.subarray(span.start, span.end)); // not copied: a value can be most of the file
      io.out('\n');
    }
    return 0;
  },
};

const has = {
  name: 'has',
  synopsis: 'has [-q] FILE KEY...',
  summary: 'tell whether a path of keys leads to a value',
  options: { quiet: { type: 'boolean', short: 'q' } },
  help: `Prints "true" when the path KEY... leads to a value in FILE and "false" when
it does not, and sets the exit status to match, for use in shell tests.

Options:
  -q, --quiet  print nothing; the exit status alone answers
  -h, --help   show this help

Exit status: 0 present, 1 absent or the JSON is invalid, 2 usage error.

Examples:
  packspan has package.json versions 2.0.0
  if packspan has -q package.json time unpublished; then echo gone; fi`,
  async run({ values, positionals }, io) {
    const { file, keys } = fileAndKeys('has', positionals);
    const buf = await readInput(file);
    const found = jsonCall(file, buf, () => hasIn(buf, keys));
    if (!values.quiet) io.out(`${found}\n`);
    return found ? 0 : 1;
  },
};

module.exports = [get, has];
