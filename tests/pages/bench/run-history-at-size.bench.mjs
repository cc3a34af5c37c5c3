// What a task's run history costs the page at thousands of runs, against a
// hundred in the same run: opening a run's details, closing them and paging
// on, the least of three rounds' longest task each (the long-task observer's,
// 50 ms and more). Fails when an action at 5,000 runs is over about twice its
// cost at 100; meant for a quiet machine (the load is printed first).
import assert from 'node:assert/strict';
import { cpus, loadavg } from 'node:os';
import { test } from 'node:test';

import { longestTaskOf, LONG_TASK_MS, watchLongTasks } from '../harness/long-tasks.mjs';
import { pageSuite } from '../harness/suite.mjs';
import { runHistory } from '../harness/task-organisation.mjs';

const suite = pageSuite(import.meta.url);

test('a run history of 100, 2,000 and 5,000 runs: opening a run, closing it, paging', async (t) => {
  console.log(`load average ${loadavg()[0].toFixed(1)} on ${cpus().length} cores (task times suffer under load)`);
  const { open } = await runHistory(suite);
  const costs = {};
  for (const size of [100, 2_000, 5_000]) {
    const { page, actions, back } = await open(t, size, watchLongTasks);
    const rounds = Object.fromEntries(Object.keys(actions).map((action) => [action, []]));
    for (let round = 0; round < 3; round++) {
      for (const [action, [act, done]] of Object.entries(actions)) rounds[action].push(await longestTaskOf(page, act, done));
      await back();
    }
    costs[size] = Object.fromEntries(Object.entries(rounds).map(([action, longest]) => [action, Math.min(...longest)]));
    await page.close();
  }
  console.log(`longest task per action (ms) by history size: ${JSON.stringify(costs)}`);
  const over = Object.keys(costs[100]).filter(
    (action) => costs[5_000][action] > 2 * Math.max(costs[100][action], LONG_TASK_MS) + LONG_TASK_MS,
  );
  assert.deepEqual(
    over.map((action) => `${action}: ${costs[5_000][action]} ms at 5,000 runs, ${costs[100][action]} ms at 100`),
    [],
  );
});
