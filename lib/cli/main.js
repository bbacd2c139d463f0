'use strict';
// The packspan command: picks the subcommand, reads its options with
// node:util's parseArgs, runs it and turns what it ends with into an exit
// status: 0 done, 1 not found or invalid, 2 usage.

const { parseArgs } = require('node:util');
const { CommandError, UsageError } = require('./io');

const COMMANDS = [
  ...require('./lookup'),
  ...require('./edit'),
  ...require('./many'),
  ...require('./diff'),
  ...require('./pick'),
];

const byName = new Map(COMMANDS.map((c) => [c.name, c]));

function mainHelp() {
  const width = Math.max(...COMMANDS.map((c) => c.synopsis.length));
  return `Usage: packspan COMMAND [OPTIONS] ARGUMENTS

Looks at and edits JSON text, and npm package documents, in place: values
are found by byte offset, without parsing the whole document.

Commands:
${COMMANDS.map((c) => `  ${c.synopsis.padEnd(width)}  ${c.summary}`).join('\n')}

A FILE of - is standard input. Each KEY is an object member name, outermost
first; put -- before a KEY or VALUE that begins with - (as in -- -1). Run
"packspan COMMAND --help" for a command's options and examples.

Options:
  -h, --help     show this help
  -v, --version  print the version

Exit status: 0 done, 1 not found or invalid, 2 usage error.
`;
}

const commandHelp = (c) => `Usage: packspan ${c.synopsis}\n\n${c.help}\n`;

// Runs the command line `argv` (without node and the script); resolves to
// the exit status. io: { out(text), err(text), stdout, stderr, version },
// `version` the package's, which the caller (bin/packspan.js) reads.
async function main(argv, io) {
  const [name, ...rest] = argv;
  if (name === undefined) {
    io.err(mainHelp());
    return 2;
  }
  if (name === '-h' || name === '--help') {
    io.out(mainHelp());
    return 0;
  }
  if (name === '-v' || name === '--version') {
    io.out(`${io.version}\n`);
    return 0;
  }
  if (name === 'help') {
    const c = rest.length ? byName.get(rest[0]) : undefined;
    if (rest.length && !c) return usage(io, `unknown command ${JSON.stringify(rest[0])}`);
    io.out(c ? commandHelp(c) : mainHelp());
    return 0;
  }
  const command = byName.get(name);
  if (!command) return usage(io, `unknown command ${JSON.stringify(name)}`);
  try {
    const args = parseArgs({
      args: rest,
      options: { ...command.options, help: { type: 'boolean', short: 'h' } },
      allowPositionals: true,
      strict: true,
    });
    if (args.values.help) {
      io.out(commandHelp(command));
      return 0;
    }
    return await command.run(args, io);
  } catch (err) {
    if (err instanceof UsageError || String(err.code).startsWith('ERR_PARSE_ARGS_')) return usage(io, err.message, command);
    if (err instanceof CommandError) {
      io.err(err.message.endsWith('\n') ? err.message : `${err.message}\n`);
      return 1;
    }
    throw err;
  }
}

function usage(io, message, command) {
  const more = command ? `packspan ${command.name} --help` : 'packspan --help';
  io.err(`packspan: ${message}\nUsage: packspan ${command ? command.synopsis : 'COMMAND [OPTIONS] ARGUMENTS'}\nRun "${more}" for more.\n`);
  return 2;
}

module.exports = { main, COMMANDS };
