'use strict';
// How the members of an object are laid out in the input, and a value's
// JSON laid out to match.

const { getPrototypeOf } = Object;
const { apply } = Reflect;
const subarray = getPrototypeOf(Uint8Array.prototype).subarray;
const repeat = String.prototype.repeat;
const lastIndexOf = String.prototype.lastIndexOf;
const latin1 = new TextDecoder('latin1');
const decode = TextDecoder.prototype.decode;

const SPACE = 0x20; const TAB = 0x09; const LF = 0x0A; const CR = 0x0D; const COLON = 0x3A;
const isSpace = (b) => b === SPACE || b === LF || b === TAB || b === CR;

// `text` (compact JSON, as JSON.stringify writes it) laid out one member or
// element a line, `unit` a level, each line break written as `lineStart`
// (the break and the indent of the first line): what JSON.stringify(value,
// null, unit) gives, placed at an indent.
function indentJson(text, unit, lineStart) {
  let out = '';
  let depth = 0;
  let from = 0;
  const n = text.length;
  const line = () => lineStart + apply(repeat, unit, [depth]);
  for (let i = 0; i < n; i++) {
    const c = text.charCodeAt(i);
    if (c === 0x22) { // a string: on to its closing quote
      for (i++; i < n; i++) {
        const d = text.charCodeAt(i);
        if (d === 0x5C) i++;
        else if (d === 0x22) break;
      }
      continue;
    }
    if (c === 0x7B || c === 0x5B) { // { [
      const next = text.charCodeAt(i + 1);
      if (next === c + 2) { i++; continue; } // {} and [] stay as they are
      depth++;
      out += text.slice(from, i + 1) + line();
    } else if (c === 0x7D || c === 0x5D) { // } ]
      depth--;
      out += text.slice(from, i) + line() + text[i];
    } else if (c === 0x2C) { // ,
      out += text.slice(from, i + 1) + line();
    } else if (c === COLON) {
      out += text.slice(from, i + 1) + ' ';
    } else {
      continue;
    }
    from = i + 1;
  }
  return out + text.slice(from);
}

// How the members of an object are laid out, read from one of them: the
// whitespace before its name, from its name's end to its value, and when it
// stands on a line of its own at `depth` units, its indent, the unit and the
// line break ("\n" or "\r\n").
function memberLayout(json, nameStart, valueStart, depth) {
  let s = nameStart;
  while (s > 0 && isSpace(json[s - 1])) s--;
  const before = apply(decode, latin1, [apply(subarray, json, [s, nameStart])]);
  let c = valueStart;
  while (c > 0 && isSpace(json[c - 1])) c--;
  if (json[c - 1] === COLON) c--;
  while (c > 0 && isSpace(json[c - 1])) c--;
  const colon = apply(decode, latin1, [apply(subarray, json, [c, valueStart])]);
  const lineAt = apply(lastIndexOf, before, ['\n']);
  const indent = lineAt < 0 ? null : before.slice(lineAt + 1);
  const newline = lineAt > 0 && before[lineAt - 1] === '\r' ? '\r\n' : '\n';
  return { before, colon, indent, newline, unit: indent === null ? null : indentUnit(indent, depth) };
}

// The unit that `indent` repeats `depth` times, if it does.
function indentUnit(indent, depth) {
  if (depth < 1 || indent.length === 0 || indent.length % depth !== 0) return null;
  const unit = indent.slice(0, indent.length / depth);
  return apply(repeat, unit, [depth]) === indent ? unit : null;
}

// The text of a set's value where it goes: a JavaScript value's JSON laid
// out at `indent` when the object is pretty-printed.
function placedValue(text, layout, indent) {
  return typeof text === 'string' && layout.unit !== null ? indentJson(text, layout.unit, layout.newline + indent) : text;
}

module.exports = { memberLayout, placedValue };
