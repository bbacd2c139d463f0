'use strict';
// packspan info and validate over the whole corpus, as the command runs
// them: one job (the main thread alone) against N (the main thread and
// N - 1 worker threads), start-up of the workers included. Rounds alternate the order of the job counts, and
// each round's ratio compares runs taken one after the other.

const { performance } = require('node:perf_hooks');
const { runPool, defaultJobs } = require('../../lib/cli/pool');
const { median, formatNs } = require('../harness');

const ROUNDS = 7;
const REPEAT = 4; // the second set: each document this many times over

function jobCounts() {
  const n = defaultJobs();
  return [...new Set([1, 2, 4, 8, n].filter((j) => j <= n))];
}

async function timeRun(task, inputs, jobs) {
  let failures = 0;
  const t0 = performance.now();
  await runPool(task, inputs, { jobs, onResult: (i, r) => { if (r.error) failures++; } });
  return { ms: performance.now() - t0, failures };
}

module.exports = [{
  name: 'packspan info and validate over the corpus: 1 job vs N (the main thread and N - 1 workers)',
  corpus: async (entries, log) => {
    const counts = jobCounts();
    const sets = [
      { label: `${entries.length} documents`, inputs: entries.map((e) => ({ file: e.file })) },
      { label: `each ${REPEAT} times (${entries.length * REPEAT})`, inputs: Array.from({ length: REPEAT }, () => entries.map((e) => ({ file: e.file }))).flat() },
    ];
    const rows = [];
    const lines = [];
    for (const task of ['validate', 'info']) {
      for (const set of sets) {
        log(`pool: ${task}, ${set.label}`);
        const times = new Map(counts.map((j) => [j, []]));
        let failures = 0;
        for (let r = 0; r < ROUNDS; r++) {
          for (const j of r % 2 ? [...counts].reverse() : counts) {
            const t = await timeRun(task, set.inputs, j);
            times.get(j).push(t.ms);
            failures = Math.max(failures, t.failures);
          }
        }
        const one = times.get(1);
        for (const j of counts) {
          const ratios = times.get(j).map((ms, r) => one[r] / ms);
          rows.push([`${task}, ${set.label}`, j, formatNs(median(times.get(j)) * 1e6), `${median(ratios).toFixed(2)}x`]);
        }
        if (failures) lines.push({ text: `${task}, ${set.label}: ${failures} files failed` });
      }
    }
    lines.push({ text: `1 job / N jobs, median of ${ROUNDS} rounds; ${defaultJobs()} processors here, shared with other work` });
    return { header: ['run', 'jobs', 'time', '1 job/N'], rows, lines };
  },
}];
