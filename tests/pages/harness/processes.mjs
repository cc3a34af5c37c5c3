// Processes a page test starts (the browser, the service stand-in) each lead a
// process group of their own. Every group is written to the run's pid file
// (OSTRELIN_PAGES_PIDS, kept by run.mjs), so the runner can end it with its
// children however the test ends; the test also ends them itself on exit.
import { appendFileSync } from 'node:fs';

const started = new Set();

function killGroup(pgid, signal) {
  try {
    process.kill(-pgid, signal);
  } catch {
    // already gone
  }
}

/** Records a started process group: the runner and this process's exit both end it. */
export function trackGroup(pgid) {
  started.add(pgid);
  if (process.env.OSTRELIN_PAGES_PIDS) appendFileSync(process.env.OSTRELIN_PAGES_PIDS, `${pgid}\n`);
}

/** Ends a tracked group now (its leader and every child in it). */
export function endGroup(pgid) {
  killGroup(pgid, 'SIGKILL');
  started.delete(pgid);
}

process.on('exit', () => {
  for (const pgid of started) killGroup(pgid, 'SIGKILL');
});

/** Ends every group written to a pid file (used by the runner). */
export function endGroupsListed(text) {
  for (const line of text.split('\n')) {
    const pgid = Number(line);
    if (Number.isInteger(pgid) && pgid > 1) killGroup(pgid, 'SIGKILL');
  }
}
