'use strict';
// The packspan command, run as a process: output, standard error and exit
// status of each subcommand, standard input, edits written in place, and
// runs over many files on the worker pool.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const BIN = path.join(__dirname, '..', '..', 'bin', 'packspan.js');
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'packspan-cli-'));
test.after(() => fs.rmSync(dir, { recursive: true, force: true }));

// The command runs in the fixtures' folder, so addon builds named by a
// relative path (as test:asan names the sanitized ones) go to it as full
// paths.
const env = { ...process.env };
for (const key of ['PACKSPAN_ADDON', 'PACKSPAN_EDIT_ADDON']) if (env[key]) env[key] = path.resolve(env[key]);

function run(args, { input } = {}) {
  const r = spawnSync(process.execPath, [BIN, ...args], { cwd: dir, env, input: input ?? '', encoding: 'utf8' });
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

const doc = {
  _id: 'demo',
  name: 'demo',
  'dist-tags': { latest: '1.1.0' },
  versions: {
    '1.0.0': { name: 'demo', version: '1.0.0' },
    '1.1.0': { name: 'demo', version: '1.1.0', 'dist': { tarball: 'demo-1.1.0.tgz' } },
  },
  time: { '1.0.0': '2026-01-01T00:00:00.000Z', '1.1.0': '2026-02-01T00:00:00.000Z' },
  readme: 'ünïcode readme',
};
const FILES = {
  'demo.json': JSON.stringify(doc, null, 2),
  'compact.json': JSON.stringify(doc),
  'newer.json': JSON.stringify({ ...doc, versions: { '1.1.0': {}, '2.0.0-rc.1': {}, '2.0.0': {} } }),
  'unpublished.json': '{"name":"gone","time":{"unpublished":{"time":"2026-03-01T00:00:00.000Z"}}}',
  'bad-name.json': '{"name": 42}',
  'multi-line.json': '{\n  "a": 1,\n  "b": }\n',
  'crlf.json': '{\r\n  "a": 1 2\r\n}\r\n',
  'tabbed.json': '{\n\t"a":\t[1,,2]}',
  'wide.json': '{"ü€😀": 1 2}',
  'long-line.json': `{"pad": "${'x'.repeat(200)}", "z": nul}`,
  'html.json': '<!DOCTYPE html><html><body>Not Found</body></html>\n',
  'empty.json': '',
  'control.json': '{"a": "x\u0001\u001b[2J\u009b"}',
};
for (const [name, text] of Object.entries(FILES)) fs.writeFileSync(path.join(dir, name), text);
fs.mkdirSync(path.join(dir, 'folder'));

const USAGE = /^packspan: .*\nUsage: packspan /;

// Each case: [args, stdin, status, stdout, stderr (string: exact, RegExp:
// match)].
function runCases(cases) {
  for (const [args, input, status, stdout, stderr] of cases) {
    const r = run(args, { input });
    const what = `packspan ${args.join(' ')}`;
    assert.equal(r.status, status, `${what}: status (stderr: ${r.stderr})`);
    assert.equal(r.stdout, stdout, `${what}: stdout`);
    if (stderr instanceof RegExp) assert.match(r.stderr, stderr, what);
    else assert.equal(r.stderr, stderr, `${what}: stderr`);
  }
}

test('get, has, diff and the usage errors: output, standard error and exit status', () => {
  const cases = [
    [['get', 'demo.json', 'dist-tags', 'latest'], '', 0, '"1.1.0"\n', ''],
    [['get', 'demo.json', 'versions', '1.0.0'], '', 0,
      '{\n      "name": "demo",\n      "version": "1.0.0"\n    }\n', ''],
    [['get', '--span', 'compact.json', 'name'], '', 0, '21 27\n', ''],
    [['get', 'demo.json', 'versions', '9.9.9'], '', 1, '', 'demo.json: no value at ["versions","9.9.9"]\n'],
    [['get', 'compact.json', 'name', 'first'], '', 1, '',
      /^compact\.json:1:22: invalid type: string "demo", expected a JSON object\n1 \| \{"_id":"demo","name":"demo",.*\n {2}\| {22}\^\n$/],
    [['get', '-', 'a', 'b'], '{"a": {"b": [1, 2]}}', 0, '[1, 2]\n', ''],
    [['get', '-', '--', '-x'], '{"-x": true}', 0, 'true\n', ''],
    [['get', 'missing.json', 'a'], '', 1, '', 'missing.json: no such file or directory\n'],
    [['get', 'folder', 'a'], '', 1, '', 'folder: is a directory\n'],
    [['get', 'html.json', 'a'], '', 1, '', /^html\.json:1:1: Invalid JSON value\n1 \| <!DOCTYPE/],
    [['has', 'demo.json', 'time', '1.0.0'], '', 0, 'true\n', ''],
    [['has', 'demo.json', 'time', 'unpublished'], '', 1, 'false\n', ''],
    [['has', '-q', 'demo.json', 'nope'], '', 1, '', ''],
    [['has', '-q', '-', 'a'], '{"a": null}', 0, '', ''],
    [['diff', 'demo.json', 'newer.json'], '', 0, '- 1.0.0\n+ 2.0.0-rc.1\n+ 2.0.0\n', ''],
    [['diff', '--json', 'newer.json', '-'], FILES['demo.json'], 0, '{"added":["1.0.0"],"removed":["2.0.0-rc.1","2.0.0"]}\n', ''],
    [['diff', 'demo.json', 'compact.json'], '', 0, '', ''],
    // A control character in a version would reach the terminal: quoted.
    [['diff', '-', 'compact.json'], '{"versions": {"1.1.0": {}, "1.0.0\\u001b[2J": {}}}', 0,
      '- "1.0.0\\u001b[2J"\n+ 1.0.0\n', ''],
    [['diff', 'demo.json', 'html.json'], '', 1, '', /^html\.json:1:1: Invalid JSON value\n/],
    [['diff', 'demo.json'], '', 2, '', USAGE],
    [['diff', '-', '-'], '', 2, '', USAGE],
    [['get', 'demo.json'], '', 2, '', USAGE],
    [['get', '--nope', 'demo.json', 'a'], '', 2, '', USAGE],
    [['validate'], '', 2, '', USAGE],
    [['validate', '--jobs', 'two', 'demo.json'], '', 2, '', USAGE],
    [['validate', '-', '-'], '', 2, '', USAGE],
    [['frobnicate'], '', 2, '', /^packspan: unknown command "frobnicate"\n/],
    [[], '', 2, '', /^Usage: packspan COMMAND/],
    [['--version'], '', 0, `${require('../../package.json').version}\n`, ''],
  ];
  runCases(cases);
});

test('set and delete print the edited document; the rest of the text stays as it was', () => {
  const pretty = (value) => JSON.stringify(value, null, 2);
  const laterVersions = { '1.1.0': doc.versions['1.1.0'] };
  const withoutTime = Object.fromEntries(Object.entries(doc).filter(([key]) => key !== 'time'));
  const cases = [
    [['set', 'compact.json', 'dist-tags', 'latest', '"2.0.0"'], '', 0,
      FILES['compact.json'].replace('"latest":"1.1.0"', '"latest":"2.0.0"'), ''],
    [['set', '-s', 'demo.json', 'dist-tags', 'next', '2.0.0-rc.1'], '', 0,
      pretty({ ...doc, 'dist-tags': { latest: '1.1.0', next: '2.0.0-rc.1' } }), ''],
    [['set', '-', 'a', ' [1,  2] '], '{"a": null}', 0, '{"a": [1,  2]}', ''],
    [['set', 'demo.json', 'nope', 'x', '1'], '', 1, '', 'demo.json: Cannot set ["nope","x"]: there is no object at ["nope"]\n'],
    [['set', 'demo.json', 'name', 'x', '1'], '', 1, '', /^demo\.json:3:11: invalid type: string "demo", expected a JSON object\n/],
    // The whole document is checked, not only the text up to the key.
    [['set', '-', 'a', '2'], '{"a": 1, "b": ', 1, '', /^\(standard input\):1:15: EOF while parsing\n/],
    [['set', 'html.json', 'a', '1'], '', 1, '', /^html\.json:1:1: Invalid JSON value\n/],
    [['set', 'demo.json', 'a', '{bad'], '', 2, '', /^packspan: VALUE is not one JSON value .*--string/],
    [['set', 'demo.json', 'a', '1 2'], '', 2, '', USAGE],
    [['set', 'demo.json', 'a'], '', 2, '', USAGE],
    [['delete', 'demo.json', 'versions', '1.0.0'], '', 0, pretty({ ...doc, versions: laterVersions }), ''],
    [['delete', 'compact.json', 'time'], '', 0, JSON.stringify(withoutTime), ''],
    [['delete', 'demo.json', 'versions', '0.0.0'], '', 1, '', 'demo.json: no value at ["versions","0.0.0"]\n'],
    [['delete', 'demo.json'], '', 2, '', USAGE],
    [['delete', '-i', '-', 'a'], '{"a": 1}', 2, '', USAGE],
  ];
  runCases(cases);
});

test('set and delete --in-place replace the file whole, or leave it as it was', async () => {
  const { Worker } = require('node:worker_threads');
  const sub = path.join(dir, 'in-place');
  fs.mkdirSync(sub);
  const file = path.join(sub, 'doc.json');
  // Large enough that writing it takes a while, for the reader to see the
  // middle of a write that is not atomic.
  const big = { ...doc, readme: 'r'.repeat(8 << 20) };
  fs.writeFileSync(file, JSON.stringify(big, null, 2));
  fs.chmodSync(file, 0o640);
  // Run as root (as CI is), the file belongs to someone else and stays so.
  if (process.getuid?.() === 0) fs.chownSync(file, 65534, 65534);
  const owner = fs.statSync(file).uid;
  fs.symlinkSync('doc.json', path.join(sub, 'link.json'));

  // A reader on another thread all through the edits: every read must be a
  // whole document, never an empty or cut one.
  const reader = new Worker(`
    const { workerData: file, parentPort } = require('node:worker_threads');
    const fs = require('node:fs');
    let reads = 0, torn = 0, stop = false;
    parentPort.on('message', () => { stop = true; });
    (function loop() {
      for (let i = 0; i < 20; i++) {
        const buf = fs.readFileSync(file);
        reads++;
        if (buf.length === 0 || buf[buf.length - 1] !== 0x7d) torn++;
      }
      if (stop) parentPort.postMessage({ reads, torn });
      else setImmediate(loop);
    })();`, { eval: true, workerData: file });
  const counts = new Promise((resolve) => reader.once('message', resolve));

  let expected = big;
  for (let i = 0; i < 6; i++) {
    const r = run(['set', '-i', path.join('in-place', 'link.json'), 'dist-tags', 'latest', `"${i}.0.0"`]);
    assert.deepEqual([r.status, r.stdout, r.stderr], [0, '', '']);
    expected = { ...expected, 'dist-tags': { latest: `${i}.0.0` } };
  }
  const d = run(['delete', '--in-place', path.join('in-place', 'doc.json'), 'time']);
  assert.deepEqual([d.status, d.stdout, d.stderr], [0, '', '']);
  reader.postMessage('stop');
  const { reads, torn } = await counts;
  await reader.terminate();
  assert.ok(reads > 0);
  assert.equal(torn, 0, `${torn} of ${reads} reads saw a file part written`);

  delete expected.time;
  assert.deepEqual(JSON.parse(fs.readFileSync(file, 'utf8')), expected);
  assert.ok(fs.lstatSync(path.join(sub, 'link.json')).isSymbolicLink());
  assert.equal(fs.statSync(file).mode & 0o777, 0o640);
  assert.equal(fs.statSync(file).uid, owner);
  assert.deepEqual(fs.readdirSync(sub).sort(), ['doc.json', 'link.json']);

  // An edit that fails leaves the file alone.
  const before = fs.readFileSync(file);
  const { ino } = fs.statSync(file);
  for (const args of [['set', '-i', 'in-place/doc.json', 'nope', 'x', '1'], ['delete', '-i', 'in-place/doc.json', 'nope']]) {
    assert.equal(run(args).status, 1, args.join(' '));
  }
  assert.ok(fs.readFileSync(file).equals(before));
  assert.equal(fs.statSync(file).ino, ino);
  assert.deepEqual(fs.readdirSync(sub).sort(), ['doc.json', 'link.json']);
});

test('every subcommand has its own --help, and help names them all', () => {
  const main = run(['--help']);
  assert.equal(main.status, 0);
  const names = [...main.stdout.matchAll(/^ {2}([a-z]+) /gm)].map((m) => m[1]);
  assert.ok(names.length >= 5, main.stdout);
  for (const name of names) {
    for (const args of [[name, '--help'], ['help', name]]) {
      const r = run(args);
      assert.equal(r.status, 0, args.join(' '));
      assert.match(r.stdout, new RegExp(`^Usage: packspan ${name} [^\\n]*\\n\\n[\\s\\S]*\\nExamples:\\n {2}packspan ${name} `), args.join(' '));
    }
  }
});

test('validate shows the faulty line with a marker under the fault', () => {
  const cases = [
    // The error's own excerpt window here holds the line break before the
    // fault; the line shown is the third alone.
    ['multi-line.json', 'multi-line.json:3:8: Invalid JSON value\n3 |   "b": }\n  |        ^\n'],
    ['crlf.json', 'crlf.json:2:10: Expected this character to be either a \',\' or a \'}\' while parsing\n2 |   "a": 1 2\n  |          ^\n'],
    ['tabbed.json', 'tabbed.json:2:10: Invalid JSON value\n2 | \t"a":\t[1,,2]}\n  | \t    \t   ^\n'],
    // Columns count bytes; the marker counts characters.
    ['wide.json', 'wide.json:1:17: Expected this character to be either a \',\' or a \'}\' while parsing\n1 | {"ü€😀": 1 2}\n  |           ^\n'],
    // A long line is cut to 60 bytes before the fault (here the brace
    // after "nul") and 20 from it.
    ['long-line.json', `long-line.json:1:221: Invalid literal (\`true\`, \`false\`, or a \`null\`) while parsing\n` +
      `1 | ...${'x'.repeat(49)}", "z": nul}\n  |    ${' '.repeat(60)}^\n`],
    ['empty.json', 'empty.json:1:1: EOF while parsing\n1 | \n  | ^\n'],
    // Control characters in the excerpt do not reach the terminal.
    ['control.json', 'control.json:1:9: Control character found while parsing a string\n1 | {"a": "x\u2401\u241b[2J\ufffd"}\n  |         ^\n'],
  ];
  for (const [file, expected] of cases) {
    const r = run(['validate', file]);
    assert.equal(r.status, 1, file);
    assert.equal(r.stdout, '', file);
    assert.equal(r.stderr, expected, file);
  }
  const ok = run(['validate', 'demo.json', 'compact.json']);
  assert.deepEqual([ok.status, ok.stdout, ok.stderr], [0, '', '']);
  const stdin = run(['validate', '-'], { input: '[1,]' });
  assert.equal(stdin.status, 1);
  assert.match(stdin.stderr, /^\(standard input\):1:4: /);
});

test('info prints the summary of each document; --json prints a line each', () => {
  const text = run(['info', 'demo.json', 'unpublished.json']);
  assert.equal(text.status, 0, text.stderr);
  const versionsSize = Buffer.byteLength(JSON.stringify(doc.versions, null, 2).replace(/\n/g, '\n  '));
  assert.equal(text.stdout,
    'demo.json\n  name:        demo\n  latest:      1.1.0\n  versions:    2\n  unpublished: no\n' +
    `  size:        ${Buffer.byteLength(FILES['demo.json'])} bytes (versions ${versionsSize}, readme 16)\n` +
    '\nunpublished.json\n  name:        gone\n  latest:      (none)\n  versions:    0\n  unpublished: yes\n' +
    `  size:        ${FILES['unpublished.json'].length} bytes (versions 0, readme 0)\n`);

  const json = run(['info', '--json', 'compact.json', 'bad-name.json', 'missing.json', 'folder', '-'], { input: '{}' });
  assert.equal(json.status, 1);
  assert.equal(json.stderr, '');
  assert.deepEqual(json.stdout.trimEnd().split('\n').map((l) => JSON.parse(l)), [
    { file: 'compact.json', name: 'demo', latest: '1.1.0', versions: 2, unpublished: false,
      size: Buffer.byteLength(FILES['compact.json']), versionsSize: Buffer.byteLength(JSON.stringify(doc.versions)), readmeSize: 16 },
    { file: 'bad-name.json', error: { message: 'invalid type: integer `42`, expected a string', code: 'InvalidArg', offset: 9, line: 1, column: 10 } },
    { file: 'missing.json', error: { message: 'no such file or directory', code: 'ENOENT' } },
    { file: 'folder', error: { message: 'is a directory', code: 'EISDIR' } },
    { file: '-', name: null, latest: null, versions: 0, unpublished: false, size: 2, versionsSize: 0, readmeSize: 0 },
  ]);
});

test('info and validate over many files: one line per file, in order, as with one job', () => {
  const many = path.join(dir, 'many');
  fs.mkdirSync(many);
  const files = [];
  const expected = [];
  for (let i = 0; i < 60; i++) {
    const file = path.join('many', `${String(i).padStart(2, '0')}.json`);
    const fault = i % 7 === 3;
    const body = JSON.stringify({ name: `p${i}`, versions: Object.fromEntries(Array.from({ length: i }, (_, v) => [`${v}.0.0`, {}])) });
    fs.writeFileSync(path.join(dir, file), fault ? body.slice(0, -1) : body);
    files.push(file);
    expected.push(fault
      ? { file, valid: false, error: { message: 'EOF while parsing', code: 'InvalidArg', offset: body.length - 1, line: 1, column: body.length } }
      : { file, valid: true });
  }
  files.push('many/none.json');
  expected.push({ file: 'many/none.json', valid: false, error: { message: 'no such file or directory', code: 'ENOENT' } });

  const pooled = run(['validate', '--json', '--jobs', '4', ...files]);
  assert.equal(pooled.status, 1);
  assert.deepEqual(pooled.stdout.trimEnd().split('\n').map((l) => JSON.parse(l)), expected);
  assert.equal(run(['validate', '--json', '-j', '1', ...files]).stdout, pooled.stdout);
  // Far more jobs than processors: as many workers as they can run.
  assert.equal(run(['validate', '--json', '-j', '100000', ...files]).stdout, pooled.stdout);

  const infoPooled = run(['info', '--json', '-j', '8', ...files]);
  const infos = infoPooled.stdout.trimEnd().split('\n').map((l) => JSON.parse(l));
  assert.deepEqual(infos.map((r) => r.versions ?? r.error.message),
    expected.map((e, i) => (e.valid ? i : e.error.message)));
  assert.equal(run(['info', '--json', '-j', '1', ...files]).stdout, infoPooled.stdout);
});

test('the pool starts no more workers than the processors can run, nor than there are files', async () => {
  const threads = require('node:worker_threads');
  const Worker = threads.Worker;
  const modulePath = require.resolve('../../lib/cli/pool');
  let started = 0;
  threads.Worker = class extends Worker {
    constructor(...args) {
      super(...args);
      started++;
    }
  };
  delete require.cache[modulePath];
  try {
    const { runPool } = require(modulePath);
    const processors = os.availableParallelism?.() ?? os.cpus().length;
    // Files that take a few milliseconds each, so that there are files
    // left for every worker as it comes up.
    const file = path.join(dir, 'pool-cap.json');
    fs.writeFileSync(file, JSON.stringify({ ...doc, readme: 'r'.repeat(4 << 20) }));
    for (const [files, most] of [[100, processors], [3, Math.min(3, processors)]]) {
      started = 0;
      const inputs = Array.from({ length: files }, () => ({ file }));
      const results = [];
      await runPool('validate', inputs, { jobs: 100000, mainThread: false, onResult: (i, r) => results.push(r.valid) });
      assert.deepEqual(results, inputs.map(() => true));
      assert.ok(started >= 1 && started <= most, `${started} workers for ${files} files, ${processors} processors`);
    }
  } finally {
    threads.Worker = Worker;
    delete require.cache[modulePath];
  }
});

test('the pool on worker threads alone gives the results of the main thread, in order', async () => {
  const { runPool } = require('../../lib/cli/pool');
  const inputs = fs.readdirSync(dir).filter((f) => f.endsWith('.json')).map((f) => ({ file: path.join(dir, f) }));
  inputs.push({ file: path.join(dir, 'missing.json') }, { file: '-', bytes: Buffer.from(FILES['newer.json']) });
  for (const task of ['info', 'validate']) {
    const collect = async (options) => {
      const seen = [];
      await runPool(task, inputs, { ...options, onResult: (index, result) => seen.push([index, result]) });
      return seen;
    };
    const inline = await collect({ jobs: 1 });
    assert.deepEqual(inline.map(([index]) => index), inputs.map((_, i) => i));
    assert.ok(inline.some(([, r]) => r.error || r.valid === false) && inline.some(([, r]) => !r.error && r.valid !== false));
    assert.deepEqual(await collect({ jobs: 3, mainThread: false }), inline, task);
  }
});

test('the progress bar draws on a terminal only, on its timer, and steps aside for output', async () => {
  const { createProgress } = require('../../lib/cli/progress');
  const terminal = (isTTY) => ({ isTTY, columns: 60, text: '', write(t) { this.text += t; } });
  // A run of 1,000 files that go by one a millisecond, each with a line
  // of output: the bar is drawn ten times a second at most, not per file.
  const drive = async (stream, out) => {
    const bar = createProgress(1000, { stream, delayMs: 0 });
    const started = Date.now();
    for (let i = 1; i <= 300; i++) {
      bar.update(i);
      bar.print(out, `${i}\n`);
      await new Promise((wake) => setTimeout(wake, 1));
    }
    const elapsed = Date.now() - started;
    bar.finish();
    return elapsed;
  };

  const tty = terminal(true);
  const out = terminal(true);
  const elapsed = await drive(tty, out);
  const draws = tty.text.match(/\r\[[#.]+\] \d+\/1000 files, \d+ s\x1b\[K/g) ?? [];
  assert.ok(draws.length >= 2 && draws.length <= Math.ceil(elapsed / 100) + 1, `${draws.length} draws in ${elapsed} ms`);
  assert.match(tty.text, /\r\x1b\[K$/); // finish leaves no bar behind
  assert.equal(out.text, Array.from({ length: 300 }, (_, i) => `${i + 1}\n`).join(''));

  const pipe = terminal(false);
  await drive(pipe, pipe);
  assert.equal(pipe.text, Array.from({ length: 300 }, (_, i) => `${i + 1}\n`).join(''));
});
