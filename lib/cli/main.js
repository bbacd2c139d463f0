'use strict';
// The packspan command: picks the subcommand, reads its options with
// node:util's parseArgs, runs it and turns what it ends with into an exit
// status (see EXIT in io.js).

const { parseArgs } = require('node:util');
const { EXIT, CommandError, UsageError } = require('./io');
const { escaped, quote } = require('./text');

const COMMANDS = [
  ...require('./lookup'),
  ...require('./edit'),
  ...require('./many'),
  ...require('./diff'),
  ...require('./pick'),
];

const byName = new Map(COMMANDS.map((c) => [c.name, c]));

const EXIT_HELP = `Exit status: 0 done or true, 1 absent or false, 2 usage error, 3 an input
that cannot be read, is not valid, or is not a regular file where one is
needed, 4 an output that cannot be written (a full disk, a failed rename),
70 an internal error. With several files the highest status wins.`;

function mainHelp() {
  const width = Math.max(...COMMANDS.map((c) => c.synopsis.length));
  return `Usage: packspan COMMAND [OPTIONS] ARGUMENTS

Looks at and edits JSON text, and npm package documents, in place: values
are found by byte offset, without parsing the whole document.

Commands:
${COMMANDS.map((c) => `  ${c.synopsis.padEnd(width)}  ${c.summary}`).join('\n')}

A FILE of - is standard input. Each KEY is an object member name, outermost
first; put -- before a KEY or VALUE that begins with - (as in -- -1). Run
"packspan COMMAND --help" for a command's options and examples. What get -r
and keys print is data and stands as it is; in messages, file names, keys
and strings from documents have their control characters escaped (as \\u001b).

Options:
  -h, --help     show this help
  -v, --version  print the version

${EXIT_HELP}
`;
}

const MAIN_OPTIONS = { help: { type: 'boolean', short: 'h' }, version: { type: 'boolean', short: 'v' } };

const commandHelp = (c) => `Usage: packspan ${c.synopsis}\n\n${c.help}\n`;

// The number of single-character edits (insertions, deletions,
// substitutions, and swaps of two neighbours) that turn `a` into `b`: the
// optimal string alignment distance.
function editDistance(a, b) {
  let before = null;
  let previous = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    const row = [i];
    for (let j = 1; j <= b.length; j++) {
      const cost = a[i - 1] === b[j - 1] ? 0 : 1;
      row[j] = Math.min(previous[j] + 1, row[j - 1] + 1, previous[j - 1] + cost);
      if (before && i > 1 && j > 1 && a[i - 1] === b[j - 2] && a[i - 2] === b[j - 1]) row[j] = Math.min(row[j], before[j - 2] + 1);
    }
    before = previous;
    previous = row;
  }
  return previous[b.length];
}

// The names of `known` that `name` was likely meant to be: those that it
// begins (an option cut short), or else the closest ones, when they are
// close enough: a third of the name's length in edits, at least one.
function closest(name, known) {
  const stem = name.replace(/^-+/, '');
  const longer = known.filter((candidate) => stem.length >= 2 && candidate.startsWith(name));
  if (longer.length) return longer;
  let best = Math.max(1, Math.floor(stem.length / 3));
  let names = [];
  for (const candidate of known) {
    const d = editDistance(name, candidate);
    if (d < best) [best, names] = [d, []];
    if (d === best) names.push(candidate);
  }
  return names;
}

const didYouMean = (names) => (names.length ? ` (did you mean ${names.join(' or ')}?)` : '');

const unknownCommand = (name) => `unknown command ${quote(name)}${didYouMean(closest(name, [...byName.keys()]))}`;

// What is wrong with the options of `args`, in words: parseArgs' own
// messages quote unevenly and suggest nothing. The tokens of a lenient
// parse show the option that was not known, or that lacks or has a value
// it should not.
function optionProblem(args, options) {
  const { tokens } = parseArgs({ args, options, allowPositionals: true, strict: false, tokens: true });
  const longNames = Object.keys(options).map((name) => `--${name}`);
  for (const token of tokens) {
    if (token.kind !== 'option') continue;
    const option = options[token.name];
    const raw = token.rawName;
    if (option === undefined) return `unknown option ${quote(raw)}${didYouMean(raw.startsWith('--') ? closest(raw, longNames) : [])}`;
    if (option.type === 'boolean' && token.inlineValue) return `option ${raw} takes no value`;
    if (option.type === 'string' && token.value === undefined) return `option ${raw} needs a value`;
    if (option.type === 'string' && !token.inlineValue && token.value.startsWith('-')) {
      return `option ${raw} needs a value; for one that begins with -, write --${token.name}=VALUE`;
    }
  }
  return null;
}

function parseCommandLine(command, args) {
  const options = { ...command.options, help: { type: 'boolean', short: 'h' } };
  try {
    return parseArgs({ args, options, allowPositionals: true, strict: true });
  } catch (err) {
    if (!String(err.code).startsWith('ERR_PARSE_ARGS_')) throw err;
    throw new UsageError(optionProblem(args, options) ?? String(err.message).split('\n', 1)[0]);
  }
}

// Runs the command line `argv` (without node and the script); resolves to
// the exit status. io: { out(text), err(text), stdout, stderr, version },
// `version` the package's, which the caller (bin/packspan.js) reads.
async function main(argv, io) {
  const [name, ...rest] = argv;
  if (name === undefined) {
    io.err(mainHelp());
    return EXIT.USAGE;
  }
  if (name === '-h' || name === '--help') {
    io.out(mainHelp());
    return EXIT.OK;
  }
  if (name === '-v' || name === '--version') {
    io.out(`${io.version}\n`);
    return EXIT.OK;
  }
  if (name === 'help') {
    const c = rest.length ? byName.get(rest[0]) : undefined;
    if (rest.length && !c) return usage(io, unknownCommand(rest[0]));
    io.out(c ? commandHelp(c) : mainHelp());
    return EXIT.OK;
  }
  const command = byName.get(name);
  if (!command) return usage(io, name.startsWith('-') ? optionProblem([name], MAIN_OPTIONS) ?? `unknown option ${quote(name)}` : unknownCommand(name));
  try {
    const args = parseCommandLine(command, rest);
    if (args.values.help) {
      io.out(commandHelp(command));
      return EXIT.OK;
    }
    return await command.run(args, io);
  } catch (err) {
    if (err instanceof UsageError) return usage(io, err.message, command);
    if (err instanceof CommandError) {
      io.err(err.message.endsWith('\n') ? err.message : `${err.message}\n`);
      return err.status;
    }
    throw err;
  }
}

function usage(io, message, command) {
  const more = command ? `packspan ${command.name} --help` : 'packspan --help';
  io.err(`packspan: ${escaped(message)}\nUsage: packspan ${command ? command.synopsis : 'COMMAND [OPTIONS] ARGUMENTS'}\nRun "${more}" for more.\n`);
  return EXIT.USAGE;
}

module.exports = { main, COMMANDS };
