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

const isCount = (n) => Number.isSafeInteger(n) && n >= 0;

// Where a JSON error lies, as it carries it: { offset, line, column } (the
// line and column 1-based, counted in bytes), or null when it has none.
function errorPlace(err) {
  if (err === null || typeof err !== 'object') return null;
  const { offset, line, column } = err;
  return isCount(offset) && isCount(line) && line >= 1 && isCount(column) && column >= 1 && column <= offset + 1
    ? { offset, line, column } : null;
}

// The kind's text of an error message: its first line, without the
// position that a JSON error's message ends it with (the excerpt block
// follows on the next lines).
function errorText(err) {
  const first = String(err.message).split('\n', 1)[0];
  const place = errorPlace(err);
  const at = place && ` at line ${place.line} column ${place.column}`;
  return at && first.endsWith(at) ? first.slice(0, -at.length) : first;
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
  const place = errorPlace(err);
  if (place === null || place.offset > buf.length) return null;
  const { offset, line, column } = place;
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

module.exports = { errorText, errorPlace, excerpt, formatExcerpt, describeError };
