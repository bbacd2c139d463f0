'use strict';
// Document text longer than the longest JavaScript string (2^29 - 24
// characters): a clear error wherever it would become a string, never an
// abort; text quoted in a message, however long, is cut to a short
// excerpt; text with more bytes than that but fewer characters still reads.
const test = require('node:test');
const assert = require('node:assert/strict');

const { getIn, Package } = require('../..');

const MAX = 2 ** 29 - 24;
const TOO_LONG = 'longer than the longest JavaScript string (536870888 characters)';
const DIGITS = `${'1'.repeat(64)}\\.\\.\\.`; // as quoted, in a pattern

// One buffer holds the long run of digits; each document writes its text
// before and after it and is the view that spans them.
const RUN = MAX + 8;
const ROOM = 64;
const big = Buffer.alloc(ROOM + RUN + ROOM, '1');
function around(before, after) {
  big.write(before, ROOM - before.length, 'latin1');
  big.write(after, ROOM + RUN, 'latin1');
  return big.subarray(ROOM - before.length, ROOM + RUN + after.length);
}

// The instances' copies of the text go once the event loop turns.
const turn = () => new Promise((resolve) => setImmediate(resolve));

test('text too long for a JavaScript string, or quoted in a message: an error with a code and a short message', async () => {
  const key = `^Failed to create property key with \`${DIGITS}\`: ${TOO_LONG.replace(/[()]/g, '\\$&')}$`;
  const text = `^Failed to convert a text of ${RUN} bytes to a napi string: ${TOO_LONG.replace(/[()]/g, '\\$&')}$`;
  const quoted = (found, expected, column) => `^invalid type: ${found}, expected ${expected} at line 1 column ${column}\n`;
  // [document before and after the run, [what is called, call, message pattern]...]
  const documents = [
    ['{"dist-tags":{"', '":"1"}}', [['distTags', (p) => p.distTags, key]]],
    ['{"versions":{"', '":{}}}', [['versions', (p) => p.versions, key]]],
    ['{"time":{"', '":"t"}}', [['time', (p) => p.time, key], ['getMetaInfo()', (p) => p.getMetaInfo(), key]]],
    ['{"readme":"', '"}', [
      ['readme', (p) => p.readme, text],
      ['getIn through it', (p, doc) => getIn(doc, ['readme', 'x']), quoted(`string "${DIGITS}"`, 'a JSON object', 11)],
    ]],
    ['{"versions":{"1":{"funding":"', '"}}}', [
      ['versions, a funding string', (p) => p.versions, quoted(`string "${DIGITS}"`, 'a sequence', 12)],
    ]],
    ['{"name":', '}', [
      ['getMetaInfo(), a number as name', (p) => p.getMetaInfo(), quoted(`integer \`${DIGITS}\``, 'a string', 9)],
    ]],
  ];
  const wrong = [];
  for (const [before, after, calls] of documents) {
    const doc = around(before, after);
    const pkg = new Package(doc);
    for (const [what, call, pattern] of calls) {
      try {
        call(pkg, doc);
        wrong.push(`${before}: ${what} did not throw`);
      } catch (err) {
        if (!(err instanceof Error) || err instanceof RangeError || err.code !== 'InvalidArg' ||
            !new RegExp(pattern).test(err.message) || err.message.length > 300) {
          wrong.push(`${before}: ${what}: ${err.code} ${String(err.message).slice(0, 300)}`);
        }
      }
    }
    await turn();
  }
  assert.deepEqual(wrong, []);
});

test('a string of more bytes than the longest JavaScript string has characters, but not more characters, reads', () => {
  // The run ends in 16 two-byte characters: 8 bytes over, 8 characters under.
  const doc = around('{"readme":"', '"}');
  doc.fill('é', doc.length - 2 - 32, doc.length - 2);
  const readme = new Package(doc).readme;
  assert.equal(readme.length, MAX - 8);
  assert.equal(readme.slice(0, 2), '11');
  assert.equal(readme.slice(-17), `1${'é'.repeat(16)}`);
});
