'use strict';
// A progress bar on standard error, for runs over many files: drawn only
// when standard error is a terminal and the run has lasted a while, so a
// quick run or one whose errors go to a file prints nothing of it. Output
// written meanwhile goes through `print`, which takes the bar away first
// and draws it again after.

const DELAY_MS = 1000; // a run shorter than this shows no bar
const REDRAW_MS = 100;

function createProgress(total, { stream = process.stderr, delayMs = DELAY_MS, redrawMs = REDRAW_MS, enabled = true } = {}) {
  const active = enabled && Boolean(stream.isTTY) && total > 1;
  let done = 0;
  let shown = false;
  let lastDraw = 0;
  const started = Date.now();

  const line = () => {
    const width = Math.max(10, Math.min(40, (stream.columns || 80) - 30));
    const filled = Math.round((width * done) / total);
    const seconds = ((Date.now() - started) / 1000).toFixed(0);
    return `[${'#'.repeat(filled)}${'.'.repeat(width - filled)}] ${done}/${total} files, ${seconds} s`;
  };
  const draw = () => {
    stream.write(`\r${line()}\x1b[K`);
    shown = true;
    lastDraw = Date.now();
  };
  const erase = () => {
    if (shown) stream.write('\r\x1b[K');
    shown = false;
  };
  const timer = active ? setTimeout(draw, delayMs) : null;
  if (timer) timer.unref();

  return {
    update(count) {
      done = count;
      if (shown && Date.now() - lastDraw >= redrawMs) draw();
    },
    // Writes `text` to `out` with the bar out of the way.
    print(out, text) {
      const wasShown = shown;
      erase();
      out.write(text);
      if (wasShown) draw();
    },
    finish() {
      if (timer) clearTimeout(timer);
      erase();
    },
  };
}

module.exports = { createProgress };
