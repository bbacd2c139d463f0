'use strict';
// Where a JSON error lies in the bytes, and the faulty line shown with a
// marker under the fault. The error's own excerpt is a window of bytes
// around the offset that can hold a line break, so its marker does not
// always stand under the fault; this one shows the one line that holds it.

const LF = 0x0a;
const CR = 0x0d;
// How much of a long line is shown around the fault (package documents are
// often one line of many megabytes), in bytes.
const BEFORE = 60;
const AFTER = 20;

const decoder = new TextDecoder('utf-8'); // invalid sequences become U+FFFD

// The kind's text of an error message, without the position and the
// excerpt block that follow it.
function errorText(err) {
  return String(err.message).split('\n', 1)[0].replace(/ at line \d+ column \d+$/, '');
}

// Line and column (1-based, counted in bytes) of `offset` in `buf`.
function lineAndColumn(buf, offset) {
  let line = 1;
  let lineStart = 0;
  for (let i = buf.indexOf(LF); i !== -1 && i < offset; i = buf.indexOf(LF, i + 1)) {
    line++;
    lineStart = i + 1;
  }
  return { line, column: offset - lineStart + 1 };
}

// The byte offset of an error in `buf`, or null when it has none (a JSON
// error carries it as `offset`).
function errorOffset(err, buf) {
  return Number.isSafeInteger(err.offset) && err.offset >= 0 ? Math.min(err.offset, buf.length) : null;
}

// Control characters would act on the terminal: each C0 control but the
// tab is shown as its control picture (U+2400 on), DEL as U+2421, a C1
// control (U+0080 to U+009F, which some terminals obey) as U+FFFD; each
// one column wide like the character it stands for.
function printable(text) {
  return text.replace(/[\x00-\x08\x0a-\x1f\x7f-\x9f]/g, (c) => {
    const code = c.charCodeAt(0);
    if (code < 0x20) return String.fromCharCode(0x2400 + code);
    return code === 0x7f ? '\u2421' : '\ufffd';
  });
}

const isContinuation = (byte) => (byte & 0xc0) === 0x80;

// { offset, line, column, text, marker }: the error's position and the
// line that holds it, cut to a window around the fault (cut ends shown as
// "..."), with a marker line whose caret stands under the faulty byte.
// Null when the error carries no position.
function excerpt(err, buf) {
  const offset = errorOffset(err, buf);
  if (offset === null) return null;
  const { line, column } = lineAndColumn(buf, offset);
  const lineStart = offset - column + 1;
  let lineEnd = buf.indexOf(LF, offset);
  if (lineEnd === -1) lineEnd = buf.length;
  if (lineEnd > lineStart && buf[lineEnd - 1] === CR && lineEnd - 1 > offset) lineEnd--;
  let from = Math.max(lineStart, offset - BEFORE);
  while (from > lineStart && isContinuation(buf[from])) from--;
  let to = Math.min(lineEnd, offset + AFTER);
  while (to < lineEnd && isContinuation(buf[to])) to++;
  const head = from > lineStart ? '...' : '';
  const tail = to < lineEnd ? '...' : '';
  const before = printable(decoder.decode(buf.subarray(from, offset)));
  const text = head + before + printable(decoder.decode(buf.subarray(offset, to))) + tail;
  // Tabs stay tabs in the marker line, so the caret lines up under them.
  const pad = (head + before).replace(/[^\t]/gu, ' ');
  return { offset, line, column, text, marker: `${pad}^` };
}

// The excerpt as lines for a terminal: the line number in a gutter.
function formatExcerpt({ line, text, marker }) {
  const gutter = String(line);
  return `${gutter} | ${text}\n${' '.repeat(gutter.length)} | ${marker}\n`;
}

// A thrown error as data that can cross between threads: its text, code,
// and, for a JSON error, its position and the faulty line.
function describeError(err, buf) {
  const error = { message: errorText(err) };
  if (err.code !== undefined) error.code = err.code;
  const shown = excerpt(err, buf);
  if (shown) Object.assign(error, shown);
  return error;
}

module.exports = { errorText, excerpt, formatExcerpt, describeError };
