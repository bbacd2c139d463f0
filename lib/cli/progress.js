'use strict';
// A progress bar on standard error, for runs over many files: drawn only
// when standard error is a terminal and the run has lasted a while, so a
// quick run or one whose errors go to a file prints nothing of it. It is
// drawn on a timer, at most ten times a second however fast the files go
// by; output written meanwhile goes through `print`, which takes the bar
// away first, and the next tick draws it again.

const DELAY_MS = 1000; // a run shorter than this shows no bar
const REDRAW_MS = 100;

function createProgress(total, { stream = process.stderr, delayMs = DELAY_MS, enabled = true } = {}) {
  const active = enabled && Boolean(stream.isTTY) && total > 1;
  let done = 0;
  let shown = null; // the line on the terminal, if any
  const started = Date.now();

  const line = () => {
    const width = Math.max(10, Math.min(40, (stream.columns || 80) - 30));
    const filled = Math.round((width * done) / total);
    const seconds = ((Date.now() - started) / 1000).toFixed(0);
    return `[${'#'.repeat(filled)}${'.'.repeat(width - filled)}] ${done}/${total} files, ${seconds} s`;
  };
  const draw = () => {
    const text = line();
    if (text === shown) return;
    stream.write(`\r${text}\x1b[K`);
    shown = text;
  };
  const erase = () => {
    if (shown !== null) stream.write('\r\x1b[K');
    shown = null;
  };
  let ticker = null;
  const delay = active ? setTimeout(() => {
    draw();
    ticker = setInterval(draw, REDRAW_MS);
    ticker.unref();
  }, delayMs) : null;
  if (delay) delay.unref();

  return {
    update(count) {
      done = count;
    },
    // Writes `text` to `out` with the bar out of the way.
    print(out, text) {
      erase();
      out.write(text);
    },
    finish() {
      clearTimeout(delay);
      clearInterval(ticker);
      erase();
    },
  };
}

module.exports = { createProgress };
