#!/usr/bin/env node
'use strict';
// The packspan command line; see lib/cli/main.js and `packspan --help`.

const { main } = require('../lib/cli/main');

// A reader that goes away (`packspan info *.json | head`) ends the run
// quietly, as it does for the usual tools.
for (const stream of [process.stdout, process.stderr]) {
  stream.on('error', (err) => {
    if (err.code === 'EPIPE') process.exit(process.exitCode ?? 0);
    throw err;
  });
}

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
    process.exitCode = 1;
  },
);
