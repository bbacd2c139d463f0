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

  const infoPooled = run(['info', '--json', '-j', '8', ...files]);
  const infos = infoPooled.stdout.trimEnd().split('\n').map((l) => JSON.parse(l));
  assert.deepEqual(infos.map((r) => r.versions ?? r.error.message),
    expected.map((e, i) => (e.valid ? i : e.error.message)));
  assert.equal(run(['info', '--json', '-j', '1', ...files]).stdout, infoPooled.stdout);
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

test('the progress bar draws on a terminal only, and steps aside for output', async () => {
  const { createProgress } = require('../../lib/cli/progress');
  const terminal = (isTTY) => ({ isTTY, columns: 60, text: '', write(t) { this.text += t; } });
  // A run of three files: the bar appears at once (no delay, every update
  // redrawn), two files are done, a line of output is written, the run ends.
  const drive = async (stream, out) => {
    const bar = createProgress(3, { stream, delayMs: 0, redrawMs: 0 });
    await new Promise((wake) => setTimeout(wake, 20));
    bar.update(2);
    bar.print(out, 'line\n');
    bar.finish();
  };

  const tty = terminal(true);
  const out = terminal(true);
  await drive(tty, out);
  assert.match(tty.text, /^\r\[\.{30}\] 0\/3 files, 0 s\x1b\[K\r\[#{20}\.{10}\] 2\/3 files, 0 s\x1b\[K\r\x1b\[K\r\[#{20}\.{10}\] 2\/3 files, 0 s\x1b\[K\r\x1b\[K$/);
  assert.equal(out.text, 'line\n');

  const pipe = terminal(false);
  await drive(pipe, pipe);
  assert.equal(pipe.text, 'line\n');
});

test('pick: the manifest that npm picks, or its fields; npm\'s message and the exit status of each failure', () => {
  const npmPick = require('npm-pick-manifest');
  const demo = {
    name: 'demo',
    'dist-tags': { latest: '1.2.0', next: '2.0.0-rc.1' },
    versions: {
      '1.0.0': { name: 'demo', version: '1.0.0', bin: 'cli.js', engines: { node: '>=12' } },
      '1.1.0': { name: 'demo', version: '1.1.0', engines: { node: '>=18' } },
      '1.2.0': { name: 'demo', version: '1.2.0', dist: { tarball: 'https://example.invalid/demo-1.2.0.tgz' } },
      '2.0.0-rc.1': { name: 'demo', version: '2.0.0-rc.1' },
    },
    time: {
      '1.0.0': '2024-01-01T00:00:00.000Z', '1.1.0': '2024-02-01T00:00:00.000Z',
      '1.2.0': '2024-03-01T00:00:00.000Z', '2.0.0-rc.1': '2024-04-01T00:00:00.000Z',
    },
  };
  const written = {
    'pick.json': JSON.stringify(demo, null, 2),
    'restricted.json': JSON.stringify({ ...demo, policyRestrictions: { message: 'held for review', versions: { '1.2.0': {} } } }),
  };
  for (const [name, text] of Object.entries(written)) fs.writeFileSync(path.join(dir, name), text);
  const json = (value) => `${JSON.stringify(value, null, 2)}\n`;
  const latest = npmPick(JSON.parse(written['pick.json']));
  const PICK_USAGE = /^packspan: .*\nUsage: packspan pick /;
  const cases = [
    // args, standard input, status, standard output, standard error (a RegExp: matched)
    [['pick', 'pick.json'], '', 0, json(latest), ''],
    [['pick', 'pick.json', '1.0.0'], '', 0, json({ ...demo.versions['1.0.0'], bin: { demo: 'cli.js' } }), ''],
    [['pick', 'pick.json', 'next', '--field', 'version'], '', 0, '"2.0.0-rc.1"\n', ''],
    [['pick', 'pick.json', '^1', '--field', 'version', '--field', 'dist', '--field', 'bin', '--field', 'version'], '', 0,
      json({ version: '1.2.0', dist: demo.versions['1.2.0'].dist }), ''],
    [['pick', 'pick.json', '--field', 'nope'], '', 0, '', ''],
    [['pick', 'pick.json', '*', '--before', '2024-02-15', '--field', 'version'], '', 0, '"1.1.0"\n', ''],
    [['pick', 'pick.json', '<1.2', '--node', '16.20.0', '--field', 'version'], '', 0, '"1.0.0"\n', ''],
    [['pick', '-', 'latest', '--field', 'version'], written['pick.json'], 0, '"1.2.0"\n', ''],
    [['pick', 'pick.json', '^9'], '', 1, '', 'pick.json: No matching version found for demo@^9.\n'],
    [['pick', 'pick.json', '^1', '--before', '2023-01-01'], '', 1, '', 'pick.json: No versions available for demo\n'],
    [['pick', 'restricted.json', '1.2.0'], '', 1, '',
      'restricted.json: Could not download demo@1.2.0 due to policy violations:\nheld for review\n'],
    [['pick', 'pick.json', 'github:ann/demo'], '', 2, '', /^packspan: Only tag, version, and range are supported\n/],
    [['pick', 'pick.json', 'a b'], '', 2, '', /^packspan: Invalid tag name "a b"/],
    [['pick'], '', 2, '', PICK_USAGE],
    [['pick', 'pick.json', '^1', 'extra'], '', 2, '', PICK_USAGE],
    [['pick', 'pick.json', '--before', 'soon'], '', 2, '', /^packspan: --before: not a date: "soon"\n/],
    [['pick', 'pick.json', '--node', 'eighteen'], '', 2, '', /^packspan: --node: not a version: "eighteen"\n/],
    [['pick', 'pick.json', '--nope'], '', 2, '', PICK_USAGE],
    [['pick', 'missing.json'], '', 3, '', 'missing.json: no such file or directory\n'],
    [['pick', 'folder'], '', 3, '', 'folder: is a directory\n'],
    [['pick', 'html.json'], '', 3, '', /^html\.json:1:1: Invalid JSON value\n1 \| <!DOCTYPE/],
    [['pick', '-'], '', 3, '', /^\(standard input\):1:1: EOF while parsing\n/],
  ];
  runCases(cases);
});
