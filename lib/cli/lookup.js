'use strict';
// get, has and keys: the value at a path of keys, found by a forward scan
// that stops at its end, or the whole document when no key is given.

const { getIn, hasIn, Package } = require('../native');
const { EXIT, CommandError, UsageError, readInput } = require('./io');
const { jsonCall } = require('./report');
const { memberNames } = require('./members');
const { labelOf, formatPath, jsonLine } = require('./text');

const isSpace = (b) => b === 0x20 || b === 0x0a || b === 0x0d || b === 0x09;

// { start, end } of the value at `keys` in FILE's bytes, or null when
// there is none. With no key it is the whole document, which must then be
// one JSON value (new Package checks it), whitespace around it left out.
function valueAt(file, buf, keys) {
  if (keys.length > 0) return jsonCall(file, buf, () => getIn(buf, keys));
  jsonCall(file, buf, () => new Package(buf)); // eslint-disable-line no-new
  let start = 0;
  let end = buf.length;
  while (start < end && isSpace(buf[start])) start++;
  while (end > start && isSpace(buf[end - 1])) end--;
  return { start, end };
}

// The text of the JSON string at `span`, its escapes decoded. One of more
// than half a gigabyte has no JavaScript string to hold it.
function decodeString(file, buf, span, keys) {
  try {
    return JSON.parse(buf.toString('utf8', span.start, span.end));
  } catch (err) {
    if (err.code !== 'ERR_STRING_TOO_LONG' && !(err instanceof RangeError)) throw err;
    throw new CommandError(`${labelOf(file)}: the string at ${formatPath(keys)} is too long to print with --raw (${span.end - span.start} bytes)`);
  }
}

function notFound(io, file, keys) {
  io.err(`${labelOf(file)}: no value at ${formatPath(keys)}\n`);
  return EXIT.ABSENT;
}

const get = {
  name: 'get',
  synopsis: 'get [-r] [--span] FILE [KEY...]',
  summary: 'print the JSON text of the value at a path of keys',
  options: { raw: { type: 'boolean', short: 'r' }, span: { type: 'boolean' } },
  help: `Prints the JSON text of the value at the path KEY... in FILE, as it stands
in the file (a string keeps its quotes and escapes), followed by a line feed;
with no KEY, the whole document. Each KEY is an object member name,
outermost first; there are no array indexes. Only the text up to the end of
the value is read and checked (with no KEY, all of it).

Options:
  -r, --raw   print a string value as its text, without quotes and with
              its escapes decoded, as jq -r does, so that it can be given
              to another command; other values print as JSON text
  --span      print the value's start and end byte offsets instead
              (end is one past the last byte), as "START END"
  -h, --help  show this help

Exit status: 0 found, 1 not found, 2 usage error, 3 FILE cannot be read or
is not valid JSON, or a value on the path is not an object, 4 standard
output cannot be written.

Examples:
  packspan get package.json dist-tags latest
  packspan get --span package.json versions 1.0.0
  L=$(packspan get -r package.json dist-tags latest)
  packspan get -r package.json versions "$L" dist tarball
  curl -s URL | packspan get - versions 1.0.0 dist tarball`,
  async run({ values, positionals }, io) {
    const [file, ...keys] = positionals;
    if (file === undefined) throw new UsageError('get needs a FILE');
    if (values.raw && values.span) throw new UsageError('--raw and --span do not go together');
    const buf = await readInput(file);
    const span = valueAt(file, buf, keys);
    if (span === null) return notFound(io, file, keys);
    if (values.span) io.out(`${span.start} ${span.end}\n`);
    else if (values.raw && buf[span.start] === 0x22) {
      io.out(`${decodeString(file, buf, span, keys)}\n`);
    } else {
      io.out(buf.subarray(span.start, span.end)); // not copied: a value can be most of the file
      io.out('\n');
    }
    return EXIT.OK;
  },
};

const has = {
  name: 'has',
  synopsis: 'has [-q] FILE KEY...',
  summary: 'tell whether a path of keys leads to a value',
  options: { quiet: { type: 'boolean', short: 'q' } },
  help: `Prints "true" when the path KEY... leads to a value in FILE and "false" when
it does not, and sets the exit status to match, for use in shell tests: a
file that cannot be read or is not valid has its own status, so it is not
taken for "false".

Options:
  -q, --quiet  print nothing; the exit status alone answers
  -h, --help   show this help

Exit status: 0 present, 1 absent, 2 usage error, 3 FILE cannot be read or is
not valid JSON, or a value on the path is not an object, 4 standard output
cannot be written.

Examples:
  packspan has package.json versions 2.0.0
  if packspan has -q package.json time unpublished; then echo gone; fi`,
  async run({ values, positionals }, io) {
    const [file, ...keys] = positionals;
    if (file === undefined || keys.length === 0) throw new UsageError('has needs a FILE and at least one KEY');
    const buf = await readInput(file);
    const found = jsonCall(file, buf, () => hasIn(buf, keys));
    if (!values.quiet) io.out(`${found}\n`);
    return found ? EXIT.OK : EXIT.ABSENT;
  },
};

// What a JSON value is, told by its first byte, for the message about a
// value that is not an object.
function kindOf(byte) {
  switch (byte) {
    case 0x22: return 'a string';
    case 0x5b: return 'an array';
    case 0x74: case 0x66: return 'a boolean';
    case 0x6e: return 'null';
    default: return 'a number';
  }
}

const keysCommand = {
  name: 'keys',
  synopsis: 'keys [--json] FILE [KEY...]',
  summary: 'list the member names of the object at a path of keys',
  options: { json: { type: 'boolean' } },
  help: `Prints the member names of the object at the path KEY... in FILE, or of the
document itself with no KEY, one a line, in document order (as jq's
keys_unsorted gives them), a name that stands twice listed twice. Names
print as their text, escapes decoded, as jq -r prints them.

Options:
  --json      print the names as one JSON array on one line
  -h, --help  show this help

Exit status: 0 listed, 1 not found, 2 usage error, 3 FILE cannot be read or
is not valid JSON, or the value there is not an object, 4 standard output
cannot be written.

Examples:
  packspan keys package.json
  packspan keys package.json dist-tags
  packspan keys package.json versions | tail -n 1`,
  async run({ values, positionals }, io) {
    const [file, ...path] = positionals;
    if (file === undefined) throw new UsageError('keys needs a FILE');
    const buf = await readInput(file);
    const span = valueAt(file, buf, path);
    if (span === null) return notFound(io, file, path);
    if (buf[span.start] !== 0x7b) {
      const what = path.length ? `the value at ${formatPath(path)}` : 'the document';
      throw new CommandError(`${labelOf(file)}: ${what} is ${kindOf(buf[span.start])}, not an object`);
    }
    const names = memberNames(buf, span.start, span.end).map((m) => m.name);
    io.out(values.json ? jsonLine(names) : names.map((name) => `${name}\n`).join(''));
    return EXIT.OK;
  },
};

module.exports = [get, has, keysCommand];
