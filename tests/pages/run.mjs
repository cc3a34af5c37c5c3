#!/usr/bin/env node
// Runs one page-test file with a time limit, then ends everything it started
// (the browser, the stand-in and their children), whatever happened:
//   node run.mjs [--time-limit SECONDS] FILE.test.mjs
// The test runs in a process group of its own; the groups it starts are
// written to a pid file (harness/processes.mjs) that this runner reads.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { endGroupsListed } from './harness/processes.mjs';

let timeLimit = 170;
const files = [];
for (let i = 2; i < process.argv.length; i++) {
  if (process.argv[i] === '--time-limit') timeLimit = Number(process.argv[++i]);
  else files.push(process.argv[i]);
}
if (files.length !== 1 || !(timeLimit > 0)) {
  process.stderr.write('usage: node run.mjs [--time-limit SECONDS] FILE.test.mjs\n');
  process.exit(2);
}

const runDir = mkdtempSync(path.join(tmpdir(), 'ostrelin-pages-run-'));
const pidFile = path.join(runDir, 'pids');
const child = spawn(process.execPath, ['--test', '--test-reporter=spec', files[0]], {
  detached: true,
  stdio: 'inherit',
  // Temporary files of the test, the browser and the stand-in go into the run's folder, removed at the end.
  env: { ...process.env, TMPDIR: runDir, OSTRELIN_PAGES_PIDS: pidFile, OSTRELIN_PAGES_LIFETIME: String(timeLimit + 30) },
});

let ended = false;
function endAll(code) {
  if (ended) return;
  ended = true;
  try {
    process.kill(-child.pid, 'SIGKILL');
  } catch {
    // the test's group is gone already
  }
  try {
    endGroupsListed(readFileSync(pidFile, 'utf8'));
  } catch {
    // nothing was started
  }
  rmSync(runDir, { recursive: true, force: true });
  process.exit(code);
}

const timer = setTimeout(() => {
  process.stderr.write(`page test ${files[0]} exceeded its ${timeLimit} s time limit\n`);
  endAll(1);
}, timeLimit * 1000);
child.on('exit', (code, signal) => {
  clearTimeout(timer);
  endAll(code ?? (signal ? 1 : 0));
});
for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) process.on(signal, () => endAll(1));
