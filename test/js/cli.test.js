'use strict';
// The packspan command, run as a process: output, standard error and exit
// status of each subcommand, standard input, edits written in place (and
// what signals, FIFOs, devices and long names do to them), folders walked,
// and runs over many files on the worker pool.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const corpus = require('./support/corpus');

const BIN = path.join(__dirname, '..', '..', 'bin', 'packspan.js');
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'packspan-cli-'));
test.after(() => fs.rmSync(dir, { recursive: true, force: true }));

// The command runs in the fixtures' folder, so addon builds named by a
// relative path (as test:asan names the sanitized ones) go to it as full
// paths.
const env = { ...process.env };
for (const key of ['PACKSPAN_ADDON', 'PACKSPAN_EDIT_ADDON']) if (env[key]) env[key] = path.resolve(env[key]);

// `stdout`: a file descriptor to give the command as its standard output;
// `uid`: the user to run it as (root only).
function run(args, { input, stdout, uid } = {}) {
  const stdio = ['pipe', stdout ?? 'pipe', 'pipe'];
  const ids = uid === undefined ? {} : { uid, gid: uid };
  const r = spawnSync(process.execPath, [BIN, ...args], { cwd: dir, env, input: input ?? '', encoding: 'utf8', stdio, timeout: 60000, ...ids });
  return { status: r.status, signal: r.signal, stdout: r.stdout, stderr: r.stderr };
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
  // Names repeated, one written with an escape, in an order that sorting
  // or an object would change.
  'repeated.json': '{"b": 1, "a": {"x": 1}, "10": 2, "b": 2, "\\u0063\\n": [{"k": 1}], "2": 0, "a": null}',
  'strings.json': '{"s": "tab\\there \\"q\\" \\u00e9 \\ud83d\\ude00", "n": 12.50, "e": "", "c1": "x\u009by", "o": {"k": "v"}}',
  // A version named twice: pkg.diff counts it once, at its first place.
  'twice.json': '{"versions": {"2.0.0": {}, "1.0.0": {}, "3.0.0": {}, "2.0.0": {"again": true}}}',
};
for (const [name, text] of Object.entries(FILES)) fs.writeFileSync(path.join(dir, name), text);
fs.mkdirSync(path.join(dir, 'folder'));

const USAGE = /^packspan: .*\nUsage: packspan /;
const usage = (message) => new RegExp(`^packspan: ${message.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}\nUsage: packspan `);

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

test('get, has and keys: values, raw strings, member names and exit statuses', () => {
  runCases([
    [['get', 'demo.json', 'dist-tags', 'latest'], '', 0, '"1.1.0"\n', ''],
    [['get', 'demo.json', 'versions', '1.0.0'], '', 0,
      '{\n      "name": "demo",\n      "version": "1.0.0"\n    }\n', ''],
    [['get', '--span', 'compact.json', 'name'], '', 0, '21 27\n', ''],
    [['get', 'demo.json', 'versions', '9.9.9'], '', 1, '', 'demo.json: no value at ["versions","9.9.9"]\n'],
    [['get', 'compact.json', 'name', 'first'], '', 3, '',
      /^compact\.json:1:22: invalid type: string "demo", expected a JSON object\n1 \| \{"_id":"demo","name":"demo",.*\n {2}\| {22}\^\n$/],
    [['get', '-', 'a', 'b'], '{"a": {"b": [1, 2]}}', 0, '[1, 2]\n', ''],
    [['get', '-', '--', '-x'], '{"-x": true}', 0, 'true\n', ''],
    [['get', 'missing.json', 'a'], '', 3, '', 'missing.json: no such file or directory\n'],
    [['get', 'folder', 'a'], '', 3, '', 'folder: is a directory\n'],
    [['get', 'html.json', 'a'], '', 3, '', /^html\.json:1:1: Invalid JSON value\n1 \| <!DOCTYPE/],
    // -r prints a string's text for the next command; other values as JSON.
    [['get', '-r', 'strings.json', 's'], '', 0, 'tab\there "q" \u00e9 \u{1f600}\n', ''],
    [['get', '--raw', 'strings.json', 'n'], '', 0, '12.50\n', ''],
    [['get', '-r', 'strings.json', 'e'], '', 0, '\n', ''],
    [['get', '-r', 'strings.json', 'o'], '', 0, '{"k": "v"}\n', ''],
    [['get', '-r', 'strings.json', 'c1'], '', 0, 'x\u009by\n', ''],
    [['get', '-r', '-', 'a'], '{"a": "1.0.0", "b": ', 0, '1.0.0\n', ''],
    // No key: the whole document, which must then be valid throughout.
    [['get', '-'], ' \n [1, {"a": 2}]\r\n', 0, '[1, {"a": 2}]\n', ''],
    [['get', '-r', '-'], '"just a string"', 0, 'just a string\n', ''],
    [['get', '-'], '{"a": 1} {"b": 2}', 3, '', /^\(standard input\):1:10: /],
    [['get', 'empty.json'], '', 3, '', /^empty\.json:1:1: EOF while parsing\n/],
    [['has', 'demo.json', 'time', '1.0.0'], '', 0, 'true\n', ''],
    [['has', 'demo.json', 'time', 'unpublished'], '', 1, 'false\n', ''],
    [['has', '-q', 'demo.json', 'nope'], '', 1, '', ''],
    [['has', '-q', '-', 'a'], '{"a": null}', 0, '', ''],
    // A file that cannot be read or is not JSON is not taken for "no".
    [['has', '-q', 'html.json', 'a'], '', 3, '', /^html\.json:1:1: /],
    [['has', '-q', 'missing.json', 'a'], '', 3, '', 'missing.json: no such file or directory\n'],
    [['has', '-q', 'compact.json', 'name', 'first'], '', 3, '', /^compact\.json:1:22: invalid type/],
    // Document order, each occurrence, escapes decoded, printed raw.
    [['keys', 'repeated.json'], '', 0, 'b\na\n10\nb\nc\n\n2\na\n', ''],
    [['keys', '--json', 'repeated.json'], '', 0, '["b","a","10","b","c\\n","2","a"]\n', ''],
    [['keys', 'repeated.json', 'a'], '', 0, 'x\n', ''],
    [['keys', 'demo.json', 'versions'], '', 0, '1.0.0\n1.1.0\n', ''],
    [['keys', '--json', '-'], ' {} ', 0, '[]\n', ''],
    [['keys', '-', 'a'], '{"a": {"\\u009b\\u001b": 1}, "b": }', 0, '\u009b\u001b\n', ''],
    [['keys', 'demo.json', 'nope'], '', 1, '', 'demo.json: no value at ["nope"]\n'],
    [['keys', 'demo.json', 'name'], '', 3, '', 'demo.json: the value at ["name"] is a string, not an object\n'],
    [['keys', '-'], '[{"a": 1}]', 3, '', '(standard input): the document is an array, not an object\n'],
    [['keys', '-'], '{"a": 1,}', 3, '', /^\(standard input\):1:9: /],
  ]);
});

test('the member names that keys and diff read are getMetaInfo\'s version keys, on every corpus document', { skip: corpus.skip }, () => {
  const { Package } = require('../..');
  const { memberNames } = require('../../lib/cli/members');
  let compared = 0;
  for (const { label, read } of corpus.documents()) {
    const buf = read();
    let pkg;
    let info;
    try {
      pkg = new Package(buf);
      info = pkg.getMetaInfo();
    } catch {
      continue; // invalid documents are the reader's tests' business
    }
    const span = pkg.getInPosition(['versions']);
    if (!span) continue;
    assert.deepEqual(memberNames(buf, span[0], span[1]).map((m) => m.name), info.versionKeys, label);
    compared++;
  }
  assert.ok(compared > 0);
});

test('diff: the versions each document lacks, in document order, under the API\'s names', () => {
  runCases([
    [['diff', 'demo.json', 'newer.json'], '', 0, '- 1.0.0\n+ 2.0.0-rc.1\n+ 2.0.0\n', ''],
    [['diff', '--json', 'newer.json', '-'], FILES['demo.json'], 0,
      '{"addedVersions":["1.0.0"],"removedVersions":["2.0.0-rc.1","2.0.0"]}\n', ''],
    [['diff', 'demo.json', 'compact.json'], '', 0, '', ''],
    // A repeated version stands where it first occurs, as in pkg.diff().
    [['diff', 'compact.json', 'twice.json'], '', 0, '- 1.1.0\n+ 2.0.0\n+ 3.0.0\n', ''],
    [['diff', 'twice.json', 'compact.json'], '', 0, '- 2.0.0\n- 3.0.0\n+ 1.1.0\n', ''],
    // A control character in a version would reach the terminal: quoted.
    [['diff', '-', 'compact.json'], '{"versions": {"1.1.0": {}, "1.0.0\\u001b[2J": {}, "\u009b": {}}}', 0,
      '- "1.0.0\\u001b[2J"\n- "\\u009b"\n+ 1.0.0\n', ''],
    [['diff', '--json', '-', 'compact.json'], '{"versions": {"\u009b": {}}}', 0,
      '{"addedVersions":["1.0.0","1.1.0"],"removedVersions":["\\u009b"]}\n', ''],
    [['diff', 'demo.json', 'html.json'], '', 3, '', /^html\.json:1:1: Invalid JSON value\n/],
  ]);
});

test('usage errors: exit status 2, a message that names the fault, and a guess at a typo', () => {
  runCases([
    [['diff', 'demo.json'], '', 2, '', USAGE],
    [['diff', '-', '-'], '', 2, '', USAGE],
    [['get'], '', 2, '', usage('get needs a FILE')],
    [['has', 'demo.json'], '', 2, '', usage('has needs a FILE and at least one KEY')],
    [['keys'], '', 2, '', usage('keys needs a FILE')],
    [['get', '-r', '--span', 'demo.json', 'name'], '', 2, '', usage('--raw and --span do not go together')],
    [['get', '--spam', 'demo.json', 'a'], '', 2, '', usage('unknown option "--spam" (did you mean --span?)')],
    [['get', '--ra', 'demo.json', 'a'], '', 2, '', usage('unknown option "--ra" (did you mean --raw?)')],
    [['info', '--no-prog', 'demo.json'], '', 2, '', usage('unknown option "--no-prog" (did you mean --no-progress?)')],
    [['get', '--zzzzzz', 'demo.json'], '', 2, '', usage('unknown option "--zzzzzz"')],
    [['get', '-x', 'demo.json'], '', 2, '', usage('unknown option "-x"')],
    [['validate', '--json=yes', 'demo.json'], '', 2, '', usage('option --json takes no value')],
    [['validate', 'demo.json', '-j'], '', 2, '', usage('option -j needs a value')],
    [['validate', '-j', '--json', 'demo.json'], '', 2, '', usage('option -j needs a value; for one that begins with -, write --jobs=VALUE')],
    [['validate'], '', 2, '', USAGE],
    [['validate', '--jobs', 'two', 'demo.json'], '', 2, '', usage('--jobs needs a whole number of at least 1, not "two"')],
    [['validate', '--ext', 'json,,jsonc', 'demo.json'], '', 2, '', USAGE],
    [['validate', '-', '-'], '', 2, '', USAGE],
    [['vaildate', 'demo.json'], '', 2, '', usage('unknown command "vaildate" (did you mean validate?)')],
    [['kyes', 'demo.json'], '', 2, '', usage('unknown command "kyes" (did you mean keys?)')],
    [['help', 'dif'], '', 2, '', usage('unknown command "dif" (did you mean diff?)')],
    [['frobnicate'], '', 2, '', /^packspan: unknown command "frobnicate"\n/],
    [['--vers'], '', 2, '', usage('unknown option "--vers" (did you mean --version?)')],
    [[], '', 2, '', /^Usage: packspan COMMAND/],
    [['--version'], '', 0, `${require('../../package.json').version}\n`, ''],
  ]);
});

test('control characters in file names, keys and messages are escaped; data printed raw is not', () => {
  const named = 'esc\x1b[31m\x07.json';
  fs.writeFileSync(path.join(dir, named), '{"a": {"b": 1}, "c": 1 2}');
  fs.writeFileSync(path.join(dir, 'c1.json'), '{"a": "x\u009by"}');
  const shownName = '"esc\\u001b[31m\\u0007.json"';
  runCases([
    [['get', named, 'a', 'z'], '', 1, '', `${shownName}: no value at ["a","z"]\n`],
    [['get', `no\x9b${named}`, 'z'], '', 3, '', `"no\\u009b${shownName.slice(1)}: no such file or directory\n`],
    [['validate', named], '', 3, '', new RegExp(`^${shownName.replace(/[[\]\\]/g, '\\$&')}:1:24: `)],
    [['get', 'c1.json', 'a', 'b'], '', 3, '', /^c1\.json:1:7: invalid type: string "x\\u009by", expected a JSON object\n1 \| \{"a": "x\ufffdy"\}\n/],
    [['set', 'c1.json', 'a', 'b', '1'], '', 3, '', /^c1\.json:1:7: invalid type: string "x\\u009by", expected a JSON object\n/],
    [['get', 'c1.json', '\x1b]0;title\x07', '\x9b'], '', 1, '', 'c1.json: no value at ["\\u001b]0;title\\u0007","\\u009b"]\n'],
    [['\x9b2J'], '', 2, '', /^packspan: unknown command "\\u009b2J"\n/],
    [['get', '--\x1b'], '', 2, '', /^packspan: unknown option "--\\u001b"\n/],
    [['get', '-r', 'c1.json', 'a'], '', 0, 'x\u009by\n', ''],
  ]);
  const json = run(['validate', '--json', named, 'c1.json']);
  assert.deepEqual(json.stdout.trimEnd().split('\n').map((l) => JSON.parse(l)).map((r) => [r.file, r.valid]),
    [[named, false], ['c1.json', true]]);
  assert.doesNotMatch(json.stdout, /[\x00-\x09\x0b-\x1f\x7f-\x9f]/);
});

test('an output that cannot be written: one line, exit status 4, the highest of a run', () => {
  const full = fs.openSync('/dev/full', 'w');
  try {
    for (const args of [['get', 'demo.json', 'name'], ['keys', 'demo.json'], ['validate', '--json', 'demo.json', 'html.json']]) {
      const r = run(args, { stdout: full });
      assert.equal(r.status, 4, args.join(' '));
      assert.equal(r.stderr.split('\n').filter((l) => l.startsWith('packspan:')).join('\n'),
        'packspan: cannot write to standard output: no space left on device', args.join(' '));
      assert.doesNotMatch(r.stderr, /\n {4}at /, args.join(' '));
    }
  } finally {
    fs.closeSync(full);
  }
  // Unreadable and invalid inputs among valid ones: 3 for the run.
  assert.equal(run(['validate', 'demo.json', 'missing.json', 'html.json', 'compact.json']).status, 3);
  assert.equal(run(['info', 'demo.json', 'bad-name.json']).status, 3);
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
    [['set', 'demo.json', 'name', 'x', '1'], '', 3, '', /^demo\.json:3:11: invalid type: string "demo", expected a JSON object\n/],
    // The whole document is checked, not only the text up to the key.
    [['set', '-', 'a', '2'], '{"a": 1, "b": ', 3, '', /^\(standard input\):1:15: EOF while parsing\n/],
    [['set', '-', 'x', 'y', '2'], '{"a": 1} []', 3, '', /^\(standard input\):1:10: /],
    [['set', 'html.json', 'a', '1'], '', 3, '', /^html\.json:1:1: Invalid JSON value\n/],
    [['set', 'missing.json', 'a', '1'], '', 3, '', 'missing.json: no such file or directory\n'],
    [['set', 'demo.json', 'a', '{bad'], '', 2, '', /^packspan: VALUE is not one JSON value .*--string/],
    [['set', 'demo.json', 'a', '1 2'], '', 2, '', USAGE],
    [['set', 'demo.json', 'a'], '', 2, '', USAGE],
    [['delete', 'demo.json', 'versions', '1.0.0'], '', 0, pretty({ ...doc, versions: laterVersions }), ''],
    [['delete', 'compact.json', 'time'], '', 0, JSON.stringify(withoutTime), ''],
    [['delete', 'demo.json', 'versions', '0.0.0'], '', 1, '', 'demo.json: no value at ["versions","0.0.0"]\n'],
    [['delete', 'html.json', 'a'], '', 3, '', /^html\.json:1:1: /],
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

test('--in-place keeps the mode bits with the owner, set-user-ID and set-group-ID too', () => {
  const sub = path.join(dir, 'modes');
  fs.mkdirSync(sub);
  const root = process.getuid?.() === 0;
  for (const mode of [0o4755, 0o2775, 0o1777, 0o6750, 0o600]) {
    const file = path.join(sub, `${mode.toString(8)}.json`);
    fs.writeFileSync(file, '{"a": 1}');
    // As root the file is someone else's, so the owner is set: the change
    // of owner is what clears the set-ID bits.
    if (root) fs.chownSync(file, 65534, 65534);
    fs.chmodSync(file, mode);
    const before = fs.statSync(file);
    const r = run(['set', '-i', path.join('modes', path.basename(file)), 'a', '2']);
    assert.deepEqual([r.status, r.stderr], [0, ''], mode.toString(8));
    const after = fs.statSync(file);
    assert.equal((after.mode & 0o7777).toString(8), mode.toString(8));
    assert.deepEqual([after.uid, after.gid], [before.uid, before.gid]);
    assert.equal(fs.readFileSync(file, 'utf8'), '{"a": 2}');
  }
});

test('--in-place takes a file name of up to 255 bytes, and leaves no new file beside it', () => {
  const sub = path.join(dir, 'long-names');
  fs.mkdirSync(sub);
  // 235 and 255 bytes; 250 bytes of two-byte characters, which the new
  // file's name must not cut in half.
  for (const name of [`${'n'.repeat(230)}.json`, `${'n'.repeat(250)}.json`, `${'\u00e9'.repeat(125)}.json`]) {
    fs.writeFileSync(path.join(sub, name), '{"a": 1}');
    const r = run(['set', '-i', path.join('long-names', name), 'a', '2']);
    assert.deepEqual([r.status, r.stderr], [0, ''], `${Buffer.byteLength(name)} bytes`);
    assert.equal(fs.readFileSync(path.join(sub, name), 'utf8'), '{"a": 2}');
    assert.deepEqual(fs.readdirSync(sub), [name]);
    fs.rmSync(path.join(sub, name));
  }
});

test('--in-place refuses what is not a regular file, and leaves it as it is', () => {
  const sub = path.join(dir, 'not-regular');
  fs.mkdirSync(sub);
  const fifo = path.join(sub, 'fifo.json');
  assert.equal(spawnSync('mkfifo', [fifo]).status, 0);
  fs.symlinkSync('fifo.json', path.join(sub, 'to-fifo.json'));
  const notRegular = (name) => `${name}: not a regular file, cannot edit it in place\n`;
  runCases([
    // Read, a FIFO would wait for a writer: the command must not.
    [['set', '-i', 'not-regular/fifo.json', 'a', '1'], '', 3, '', notRegular('not-regular/fifo.json')],
    [['delete', '-i', 'not-regular/to-fifo.json', 'a'], '', 3, '', notRegular('not-regular/to-fifo.json')],
    [['set', '-i', '/dev/stdin', 'a', '1'], '{"a": 0}', 3, '', notRegular('/dev/stdin')],
    [['set', '-i', '/dev/null', 'a', '1'], '', 3, '', notRegular('/dev/null')],
    [['set', '-i', 'folder', 'a', '1'], '', 3, '', 'folder: is a directory\n'],
    [['set', '-i', 'not-regular/none.json', 'a', '1'], '', 3, '', 'not-regular/none.json: no such file or directory\n'],
  ]);
  assert.ok(fs.statSync(fifo).isFIFO());
  assert.deepEqual(fs.readdirSync(sub).sort(), ['fifo.json', 'to-fifo.json']);
  // Without -i a FIFO is read as standard input would be.
  const r = spawnSync('sh', ['-c', `printf '{"a": 0}' > '${fifo}' & exec "$0" "$1" get "$2" a`, process.execPath, BIN, fifo],
    { env, encoding: 'utf8', timeout: 60000 });
  assert.deepEqual([r.status, r.stdout, r.stderr], [0, '0\n', '']);
});

test('SIGINT or SIGTERM during --in-place: the new file goes, the old stays, the signal kills', async () => {
  const sub = path.join(dir, 'signals');
  fs.mkdirSync(sub);
  const file = path.join(sub, 'big.json');
  // Large enough that writing the new file takes some tens of milliseconds.
  let size = 128 << 20;
  for (const signal of ['SIGINT', 'SIGTERM']) {
    for (let attempt = 0; ; attempt++) {
      fs.writeFileSync(file, JSON.stringify({ name: 'big', readme: 'r'.repeat(size) }));
      const before = fs.readFileSync(file);
      const child = spawn(process.execPath, [BIN, 'set', '-i', file, 'name', '"edited"'], { env, stdio: 'ignore' });
      const watcher = fs.watch(sub, (event, name) => {
        if (name && name.startsWith('.big.json.')) {
          watcher.close();
          child.kill(signal);
        }
      });
      const [code, killedBy] = await new Promise((resolve) => child.on('exit', (...end) => resolve(end)));
      watcher.close();
      if (code === 0 && attempt < 3) { // done before the signal came: try a larger file
        size *= 2;
        continue;
      }
      assert.deepEqual([code, killedBy], [null, signal]);
      assert.ok(fs.readFileSync(file).equals(before), `${signal}: the file changed`);
      assert.deepEqual(fs.readdirSync(sub), ['big.json'], signal);
      break;
    }
  }
});

// Another user than root, for what permissions deny: nobody, when the
// tests run as root and that user can run the command as it is here (this
// Node binary, the clone, and any sanitizer's log folder, all readable to
// it, and nothing said on standard error).
function unprivileged() {
  if (process.getuid?.() !== 0) return {};
  const probe = spawnSync(process.execPath, [BIN, '--version'], { uid: 65534, gid: 65534, encoding: 'utf8' });
  return probe.status === 0 && probe.stderr === '' ? { uid: 65534 } : null;
}

test('what permissions deny: a folder that cannot be written (4) or read (3)', { skip: unprivileged() === null && 'no other user can run the command from here' }, () => {
  const as = unprivileged();
  const sub = path.join(dir, 'denied');
  fs.mkdirSync(path.join(sub, 'locked'), { recursive: true });
  fs.writeFileSync(path.join(sub, 'doc.json'), '{"a": 1}');
  fs.writeFileSync(path.join(sub, 'locked', 'x.json'), '{}');
  fs.writeFileSync(path.join(sub, 'z.json'), '{}');
  fs.chmodSync(dir, 0o755);
  fs.chmodSync(path.join(sub, 'doc.json'), 0o666);
  fs.chmodSync(sub, 0o555);
  fs.chmodSync(path.join(sub, 'locked'), 0o000);
  try {
    const w = run(['set', '-i', 'denied/doc.json', 'a', '2'], as);
    assert.deepEqual([w.status, w.stdout, w.stderr], [4, '', 'denied/doc.json: cannot write: permission denied\n']);
    assert.equal(fs.readFileSync(path.join(sub, 'doc.json'), 'utf8'), '{"a": 1}');
    const v = run(['validate', '--json', 'denied'], as);
    assert.equal(v.status, 3);
    assert.deepEqual(v.stdout.trimEnd().split('\n').map((l) => JSON.parse(l)), [
      { file: 'denied/doc.json', valid: true },
      { file: 'denied/locked', valid: false, error: { message: 'permission denied', code: 'EACCES' } },
      { file: 'denied/z.json', valid: true },
    ]);
  } finally {
    fs.chmodSync(sub, 0o755);
    fs.chmodSync(path.join(sub, 'locked'), 0o755);
  }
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
    assert.equal(r.status, 3, file);
    assert.equal(r.stdout, '', file);
    assert.equal(r.stderr, expected, file);
  }
  const ok = run(['validate', 'demo.json', 'compact.json']);
  assert.deepEqual([ok.status, ok.stdout, ok.stderr], [0, '', '']);
  const stdin = run(['validate', '-'], { input: '[1,]' });
  assert.equal(stdin.status, 3);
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
  assert.equal(json.status, 3);
  assert.equal(json.stderr, '');
  assert.deepEqual(json.stdout.trimEnd().split('\n').map((l) => JSON.parse(l)), [
    { file: 'compact.json', name: 'demo', latest: '1.1.0', versions: 2, unpublished: false,
      size: Buffer.byteLength(FILES['compact.json']), versionsSize: Buffer.byteLength(JSON.stringify(doc.versions)), readmeSize: 16 },
    { file: 'bad-name.json', error: { message: 'invalid type: integer `42`, expected a string', code: 'InvalidArg', offset: 9, line: 1, column: 10 } },
    { file: 'missing.json', error: { message: 'no such file or directory', code: 'ENOENT' } },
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
  assert.equal(pooled.status, 3);
  assert.deepEqual(pooled.stdout.trimEnd().split('\n').map((l) => JSON.parse(l)), expected);
  assert.equal(run(['validate', '--json', '-j', '1', ...files]).stdout, pooled.stdout);
  // Far more jobs than processors: as many workers as they can run.
  assert.equal(run(['validate', '--json', '-j', '100000', ...files]).stdout, pooled.stdout);
  // The folder stands for its files, in the same order.
  assert.equal(run(['validate', '--json', 'many']).stdout, pooled.stdout.replace(/^.*none\.json.*\n/m, ''));

  const infoPooled = run(['info', '--json', '-j', '8', ...files]);
  const infos = infoPooled.stdout.trimEnd().split('\n').map((l) => JSON.parse(l));
  assert.deepEqual(infos.map((r) => r.versions ?? r.error.message),
    expected.map((e, i) => (e.valid ? i : e.error.message)));
  assert.equal(run(['info', '--json', '-j', '1', ...files]).stdout, infoPooled.stdout);
});

test('validate and info walk folders: *.json (or --ext) at any depth, in the byte order of paths', () => {
  const tree = path.join(dir, 'tree');
  const put = (name, text) => {
    fs.mkdirSync(path.dirname(path.join(tree, name)), { recursive: true });
    fs.writeFileSync(path.join(tree, name), text);
  };
  put('b.json', '{}');
  put('a.json', '{}');
  put('a/z.json', '{"a": }');
  put('a/c.jsonc', '{}');
  put('a/notes.txt', 'not looked at');
  put('a-b/x.json', '{}');
  put('deep/1/2/3/4/5/x.json', '{"name": "deep"}');
  put('B.json', '{}');
  fs.symlinkSync('b.json', path.join(tree, 'link-to-file.json'));
  fs.symlinkSync('a', path.join(tree, 'link-to-folder'));
  fs.symlinkSync('nowhere.json', path.join(tree, 'dangling.json'));
  assert.equal(spawnSync('mkfifo', [path.join(tree, 'fifo.json')]).status, 0);
  // A name that is not UTF-8 is read by its bytes.
  fs.writeFileSync(Buffer.concat([Buffer.from(`${tree}/f`), Buffer.from([0xff]), Buffer.from('.json')]), '{}');

  const lines = (r) => r.stdout.trimEnd().split('\n').map((l) => JSON.parse(l)).map((x) => [x.file, x.valid]);
  const walked = run(['validate', '--json', 'tree']);
  assert.equal(walked.status, 3, walked.stderr);
  const expected = [
    ['tree/B.json', true], ['tree/a-b/x.json', true], ['tree/a.json', true], ['tree/a/z.json', false], ['tree/b.json', true],
    ['tree/dangling.json', false], ['tree/deep/1/2/3/4/5/x.json', true], ['tree/f\ufffd.json', true], ['tree/link-to-file.json', true],
  ];
  assert.deepEqual(lines(walked), expected);
  assert.equal(run(['validate', '--json', 'tree/']).stdout, walked.stdout);
  assert.deepEqual(lines(run(['validate', '--json', '--ext', 'json,.jsonc', 'tree/a', 'demo.json', 'tree/a-b'])),
    [['tree/a/c.jsonc', true], ['tree/a/z.json', false], ['demo.json', true], ['tree/a-b/x.json', true]]);
  assert.deepEqual(lines(run(['validate', '--json', '--ext', 'txt', 'tree/a'])), [['tree/a/notes.txt', false]]);
  // A folder given through a link is walked; one met in a walk is not.
  assert.deepEqual(lines(run(['validate', '--json', 'tree/link-to-folder'])), [['tree/link-to-folder/z.json', false]]);
  const text = run(['validate', 'tree']);
  assert.equal(text.stderr.replace(/\n(\d+ )?\s*\|.*/g, ''),
    'tree/a/z.json:1:7: Invalid JSON value\ntree/dangling.json: no such file or directory\n');
  const infos = run(['info', '--json', 'tree/deep', 'tree/a-b']);
  assert.deepEqual([infos.status, infos.stdout.trimEnd().split('\n').map((l) => JSON.parse(l).file)],
    [0, ['tree/deep/1/2/3/4/5/x.json', 'tree/a-b/x.json']]);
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
