#!/usr/bin/env node
'use strict';
// The packspan command line; see lib/cli/main.js and `packspan --help`.

const { main } = require('../lib/cli/main');
const { EXIT, describeFailure } = require('../lib/cli/io');

// A reader that goes away (`packspan info *.json | head`) ends the run
// quietly, as it does for the usual tools. Any other failure to write
// (standard output on a full disk, or on /dev/full) is said in one line
// and ends the run with the status for an output that cannot be written;
// standard error that cannot be written has nowhere to say it.
process.stdout.on('error', (err) => {
  if (err.code === 'EPIPE') process.exit(process.exitCode ?? 0);
  try {
    process.stderr.write(`packspan: cannot write to standard output: ${describeFailure(err)}\n`);
  } finally {
    process.exit(EXIT.OUTPUT);
  }
});
process.stderr.on('error', (err) => {
  process.exit(err.code === 'EPIPE' ? process.exitCode ?? 0 : Math.max(process.exitCode ?? 0, EXIT.OUTPUT));
});

const io = {
  stdout: process.stdout,
  stderr: process.stderr,
  out: (text) => process.stdout.write(text),
  err: (text) => process.stderr.write(text),
  version: require('../package.json').version,
};

main(process.argv.slice(2), io).then(
  (status) => {
    process.exitCode = status;
  },
  (err) => {
    process.stderr.write(`packspan: internal error: ${err?.stack ?? err}\n`);
    process.exitCode = EXIT.INTERNAL;
  },
);
