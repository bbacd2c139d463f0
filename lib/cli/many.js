'use strict';
// info and validate: one answer per file, over many files on a pool of
// worker threads.

const { EXIT, UsageError, readInput } = require('./io');
const { runPool, defaultJobs } = require('./pool');
const { createProgress } = require('./progress');
const { formatFailure } = require('./report');
const { labelOf, shown, quote, jsonLine } = require('./text');
const { walkFolder, isFolder } = require('./walk');

const POOL_OPTIONS = {
  json: { type: 'boolean' },
  jobs: { type: 'string', short: 'j' },
  ext: { type: 'string' },
  'no-progress': { type: 'boolean' },
};

const POOL_HELP = `  --json          print one JSON object per file, one per line, in the
                  order of the files
  --ext LIST      in a folder, look at the files whose names end in one of
                  these extensions, given with commas (default: json;
                  --ext json,jsonc takes .jsonc files too)
  -j, --jobs N    check up to N files at a time on worker threads
                  (default and most: the number of processors, ${defaultJobs()} here;
                  never more than there are files)
  --no-progress   never show the progress bar (it is shown on standard
                  error when that is a terminal and the run lasts a while)
  -h, --help      show this help`;

const FOLDER_HELP = `A FILE that is a folder stands for the files below it, at any depth, whose
names end in .json (or an extension of --ext), in the byte order of their
paths; links to files are followed, links to folders are not, and FIFOs,
sockets and devices are passed over. A FILE named as such is read whatever
its name or kind.`;

function parseJobs(text) {
  if (text === undefined) return defaultJobs();
  if (!/^[1-9][0-9]*$/.test(text)) throw new UsageError(`--jobs needs a whole number of at least 1, not ${quote(text)}`);
  return Number(text);
}

// The endings that --ext lists ("json,jsonc", a leading dot allowed), as
// Buffers: ".json", ".jsonc".
function parseExtensions(text) {
  if (text === undefined) return [Buffer.from('.json')];
  const list = text.split(',').map((ext) => (ext.startsWith('.') ? ext.slice(1) : ext));
  if (list.some((ext) => ext === '' || ext.includes('/') || ext.includes('\0'))) {
    throw new UsageError(`--ext needs extensions with commas between them, such as json,jsonc, not ${quote(text)}`);
  }
  return list.map((ext) => Buffer.from(`.${ext}`));
}

// Runs `task` over the files and prints each result with `print(file,
// result)`, which returns whether the file passed, and the text to write
// to standard output and to standard error.
async function overFiles(name, task, { values, positionals }, io, print) {
  if (positionals.length === 0) throw new UsageError(`${name} needs at least one FILE`);
  const jobs = parseJobs(values.jobs);
  const endings = parseExtensions(values.ext);
  if (positionals.filter((f) => f === '-').length > 1) throw new UsageError('standard input (-) can be read only once');
  const inputs = [];
  for (const file of positionals) {
    if (file === '-') inputs.push({ file, bytes: await readInput('-') });
    else if (isFolder(file)) walkFolder(file, endings, inputs);
    else inputs.push({ file });
  }
  const progress = createProgress(inputs.length, { enabled: !values['no-progress'] });
  let failed = false;
  try {
    await runPool(task, inputs, {
      jobs,
      onDone: (count) => progress.update(count),
      onResult: (index, result) => {
        const { ok, out, err } = print(inputs[index].file, result);
        if (!ok) failed = true;
        if (out) progress.print(io.stdout, out);
        if (err) progress.print(io.stderr, err);
      },
    });
  } finally {
    progress.finish();
  }
  return failed ? EXIT.INPUT : EXIT.OK;
}

// The error as a JSON line shows it: its text and position, not the
// excerpt, which is for people.
function jsonError({ message, code, offset, line, column }) {
  return { message, code, offset, line, column };
}

const validate = {
  name: 'validate',
  synopsis: 'validate [--json] [-j N] [--ext LIST] FILE...',
  summary: 'check that files hold exactly one well-formed JSON value',
  options: POOL_OPTIONS,
  help: `Checks that each FILE holds exactly one JSON value, well formed and in valid
UTF-8, as a package document must be to be read. Prints nothing for a valid
file; for an invalid one, its name, the line and column of the fault (in
bytes, from 1), the reason, and the faulty line with a marker under the
fault.

${FOLDER_HELP}

Options:
${POOL_HELP}

Exit status: 0 all valid, 2 usage error, 3 some file invalid or unreadable,
4 standard output cannot be written.

Examples:
  packspan validate package.json
  packspan validate --json docs/*.json > report.jsonl
  packspan validate -j 4 mirror/
  packspan validate --ext json,jsonc config/`,
  run(args, io) {
    return overFiles('validate', 'validate', args, io, (file, result) => {
      if (args.values.json) {
        const name = String(file);
        const line = result.valid ? { file: name, valid: true } : { file: name, valid: false, error: jsonError(result.error) };
        return { ok: Boolean(result.valid), out: jsonLine(line) };
      }
      return result.valid ? { ok: true } : { ok: false, err: formatFailure(labelOf(file), result.error) };
    });
  },
};

function formatInfo(file, r) {
  const rows = [
    ['name', r.name === null ? '(none)' : shown(r.name)],
    ['latest', r.latest === null ? '(none)' : shown(r.latest)],
    ['versions', String(r.versions)],
    ['unpublished', r.unpublished ? 'yes' : 'no'],
    ['size', `${r.size} bytes (versions ${r.versionsSize}, readme ${r.readmeSize})`],
  ];
  return `${labelOf(file)}\n${rows.map(([k, v]) => `  ${`${k}:`.padEnd(13)}${v}\n`).join('')}`;
}

const info = {
  name: 'info',
  synopsis: 'info [--json] [-j N] [--ext LIST] FILE...',
  summary: 'name, latest version, versions and sizes of package documents',
  options: POOL_OPTIONS,
  help: `Summarises each package document FILE: its name, the version that the
dist-tag "latest" names, the number of versions, whether the package is
unpublished, and its size in bytes, with the bytes of the "versions" member
and of the readme (decoded). A document whose summary fields are of the
wrong kind (a name that is not a string, say) is reported as invalid.

${FOLDER_HELP}

Options:
${POOL_HELP}

With --json each line is an object with the members file, name, latest
(null when absent), versions (a count), unpublished, size, versionsSize and
readmeSize, or file and error for a file that could not be read.

Exit status: 0 all read, 2 usage error, 3 some file invalid or unreadable,
4 standard output cannot be written.

Examples:
  packspan info package.json
  packspan info --json mirror/ | grep '"unpublished":true'`,
  run(args, io) {
    let first = true;
    return overFiles('info', 'info', args, io, (file, result) => {
      if (args.values.json) {
        const name = String(file);
        const line = result.error ? { file: name, error: jsonError(result.error) } : { file: name, ...result };
        return { ok: !result.error, out: jsonLine(line) };
      }
      if (result.error) return { ok: false, err: formatFailure(labelOf(file), result.error) };
      const out = `${first ? '' : '\n'}${formatInfo(file, result)}`;
      first = false;
      return { ok: true, out };
    });
  },
};

module.exports = [info, validate];
