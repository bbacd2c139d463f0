'use strict';
// Text that comes from outside (file names, keys, strings of a document,
// the command line itself) as messages show it: every control character
// (C0, DEL and the C1 controls U+0080 to U+009F, which some terminals
// obey as they do ESC sequences) written as a \u escape, so that nothing
// read reaches the terminal as a command.

const CONTROL = /[\x00-\x1f\x7f-\x9f]/;
const CONTROLS = /[\x00-\x1f\x7f-\x9f]/g;
const QUOTED = /["\\\x00-\x1f\x7f-\x9f]/g;

const hex4 = (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`;

// Prose with each control character as a \u escape: for messages, whose
// own quotes and backslashes stand as they are.
const escaped = (text) => String(text).replace(CONTROLS, hex4);

// `text` in double quotes, as a JSON string literal reads, with every
// control character (C1 too, which JSON.stringify leaves) escaped.
const quote = (text) => `"${String(text).replace(QUOTED, (c) => (c === '"' || c === '\\' ? `\\${c}` : hex4(c)))}"`;

// A name or a string from a document as a line of text shows it: as it
// is, or quoted with escapes when it holds a control character.
const shown = (text) => (CONTROL.test(text) ? quote(text) : String(text));

// The name a file goes by in messages: '-' is standard input; a name
// read from a folder may be a Buffer (its bytes are not UTF-8).
const labelOf = (file) => (file === '-' ? '(standard input)' : shown(file.toString()));

// A path of keys as messages show it: a JSON array, since keys may hold
// dots, spaces or anything else.
const formatPath = (keys) => `[${keys.map(quote).join(',')}]`;

// A JSON line for standard output: JSON.stringify's text with DEL and
// the C1 controls escaped as well, the same data for a JSON reader.
const jsonLine = (value) => `${JSON.stringify(value).replace(/[\x7f-\x9f]/g, hex4)}\n`;

module.exports = { escaped, quote, shown, labelOf, formatPath, jsonLine };
