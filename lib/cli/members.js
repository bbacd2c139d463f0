'use strict';
// The member names of an object in JSON text, in document order, each
// occurrence of a repeated name listed: what `keys` prints and what gives
// `diff` its order. The text has been checked by the caller (getIn checks
// a value through its end, new Package the whole document), so this walk
// only finds the boundaries: a key, its colon, its value, a comma.

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const COLON = 0x3a;
const OPEN_OBJECT = 0x7b;
const CLOSE_OBJECT = 0x7d;
const OPEN_ARRAY = 0x5b;
const CLOSE_ARRAY = 0x5d;

const isSpace = (b) => b === 0x20 || b === 0x0a || b === 0x0d || b === 0x09;

function skipSpace(buf, at, end) {
  while (at < end && isSpace(buf[at])) at++;
  return at;
}

function expect(buf, at, byte) {
  if (buf[at] !== byte) throw new Error(`expected ${String.fromCharCode(byte)} at offset ${at}`);
}

// One past the closing quote of the string that opens at `at`: the next
// quote not escaped, that is, not after an odd run of backslashes.
// indexOf finds quotes at memchr's speed, which a long readme wants.
function stringEnd(buf, at, end) {
  for (let from = at + 1; ;) {
    const q = buf.indexOf(QUOTE, from);
    if (q < 0 || q >= end) throw new Error(`unterminated string at offset ${at}`);
    let backslashes = 0;
    while (q - 1 - backslashes > at && buf[q - 1 - backslashes] === BACKSLASH) backslashes++;
    if (backslashes % 2 === 0) return q + 1;
    from = q + 1;
  }
}

// One past the end of the value that starts at `at`.
function valueEnd(buf, at, end) {
  const first = buf[at];
  if (first === QUOTE) return stringEnd(buf, at, end);
  if (first !== OPEN_OBJECT && first !== OPEN_ARRAY) { // a number or a literal
    let i = at;
    while (i < end && !isSpace(buf[i]) && buf[i] !== COMMA && buf[i] !== CLOSE_OBJECT && buf[i] !== CLOSE_ARRAY) i++;
    return i;
  }
  let depth = 0;
  for (let i = at; i < end; i++) {
    const b = buf[i];
    if (b === QUOTE) i = stringEnd(buf, i, end) - 1;
    else if (b === OPEN_OBJECT || b === OPEN_ARRAY) depth++;
    else if ((b === CLOSE_OBJECT || b === CLOSE_ARRAY) && --depth === 0) return i + 1;
  }
  throw new Error(`unterminated value at offset ${at}`);
}

// The name of the key whose text (quotes included) is buf[from, to),
// its escapes decoded.
function decodeName(buf, from, to) {
  const text = buf.toString('utf8', from, to);
  return text.includes('\\') ? JSON.parse(text) : text.slice(1, -1);
}

// [{ name, offset }] for the members of the object whose text starts at
// `start` (its opening brace) and ends before `end`; `offset` is where
// the member's key starts.
function memberNames(buf, start, end) {
  expect(buf, start, OPEN_OBJECT);
  const members = [];
  let at = skipSpace(buf, start + 1, end);
  if (buf[at] === CLOSE_OBJECT) return members;
  for (;;) {
    expect(buf, at, QUOTE);
    const keyEnd = stringEnd(buf, at, end);
    members.push({ name: decodeName(buf, at, keyEnd), offset: at });
    at = skipSpace(buf, keyEnd, end);
    expect(buf, at, COLON);
    at = skipSpace(buf, valueEnd(buf, skipSpace(buf, at + 1, end), end), end);
    if (buf[at] === CLOSE_OBJECT) return members;
    expect(buf, at, COMMA);
    at = skipSpace(buf, at + 1, end);
  }
}

module.exports = { memberNames };
