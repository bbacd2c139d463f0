'use strict';
// The README's first example, on its first screen, runs against the built module and gives the values
// its comments show. A statement's value is the comment after it, on its line or alone on the next.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { createRequire } = require('node:module');

const readme = path.join(__dirname, '..', '..', 'README.md');
const FIRST_SCREEN = 40;

// The statements of a block of code, each with the value its comment shows (or none).
function statements(code) {
  const lines = code.split('\n');
  const out = [];
  let pending = [];
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (pending.length === 0 && (line.trim() === '' || line.trim().startsWith('//'))) continue;
    const trailing = /^(.*;)\s*\/\/ (.*)$/.exec(line);
    pending.push(trailing ? trailing[1] : line);
    if (!(trailing ? trailing[1] : line).trimEnd().endsWith(';')) continue;
    const source = pending.join('\n');
    pending = [];
    let shown = trailing && trailing[2];
    const next = /^\/\/ (.*)$/.exec(lines[i + 1] ?? '');
    if (!trailing && next) {
      shown = next[1];
      i++;
    }
    // A declaration's comment is a remark, not a value.
    out.push({ source, shown: /^(const|let|var) /.test(source) ? undefined : shown });
  }
  assert.deepEqual(pending, [], 'the block ends inside a statement');
  return out;
}

test("the README's first example is on its first screen and gives the values it shows", () => {
  const text = fs.readFileSync(readme, 'utf8');
  const match = /^```js\n([\s\S]*?)^```$/m.exec(text);
  assert.ok(match, 'the README has a js block');
  const line = text.slice(0, match.index).split('\n').length;
  assert.ok(line + match[0].split('\n').length - 1 <= FIRST_SCREEN, `the first js block ends after line ${FIRST_SCREEN}`);

  const shown = [];
  const check = (source, actual, expected) => {
    assert.deepEqual(actual, expected, source);
    shown.push(source);
  };
  const body = statements(match[1]).map(({ source, shown: value }) =>
    value === undefined ? source : `check(${JSON.stringify(source)}, ${source.replace(/;$/, '')}, (${value}));`);
  new Function('require', 'check', body.join('\n'))(createRequire(readme), check);
  // A lookup, an edit, a Package member and a manifest pick, each with its
  // value shown.
  for (const kind of [/\bgetIn\(/, /\b(setProperty|applyEdits)\(/, /\bpkg\./, /\bpickManifest\(/]) {
    assert.ok(shown.some((s) => kind.test(s)), `no value shown for ${kind}`);
  }
});
