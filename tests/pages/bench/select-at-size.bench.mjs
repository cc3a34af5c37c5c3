// What opening the select control's menu costs the page with a graph's 2,000
// nodes as options, and with 2,000 proxies under a heading, each described
// (the connection choosers), against 200 of each in the same run: the least
// of three openings' longest task each (the long-task observer's, 50 ms and
// more). Fails when the larger menu's is over twice the smaller's; meant for
// a quiet machine (the load is printed first).
import assert from 'node:assert/strict';
import { cpus, loadavg } from 'node:os';
import { test } from 'node:test';

import { longestTaskOf, LONG_TASK_MS, watchLongTasks } from '../harness/long-tasks.mjs';
import { pageSuite } from '../harness/suite.mjs';

const suite = pageSuite(import.meta.url);

/** The fixtures' kinds of menu, each with its first option's name (a proxy's holds its description after the address). */
const MENUS = { options: /^步骤 1 · 点击元素$/, proxies: /^10\.0\.0\.1:8080/ };

test('opening a menu of 2,000 options against one of 200', async (t) => {
  console.log(`load average ${loadavg()[0].toFixed(1)} on ${cpus().length} cores (task times suffer under load)`);
  const opening = {};
  for (const [kind, firstOption] of Object.entries(MENUS)) {
    opening[kind] = {};
    for (const count of [200, 2000]) {
      const { page } = await suite.open(t, { fixture: `select-${count}-${kind}`, desktop: false });
      await page.evaluate(watchLongTasks);
      const trigger = page.getByRole('button', { name: '平台', exact: true });
      const first = page.getByRole('option', { name: firstOption });
      const longest = [];
      for (let round = 0; round < 3; round++) {
        longest.push(
          await longestTaskOf(
            page,
            () => trigger.click(),
            () => first.waitFor(),
          ),
        );
        await page.keyboard.press('Escape');
        await page.locator('.select-menu').waitFor({ state: 'detached' });
      }
      opening[kind][count] = Math.min(...longest);
    }
  }
  console.log(`opening the menu, longest task (ms) by options: ${JSON.stringify(opening)}`);
  const over = Object.entries(opening)
    .filter(([, costs]) => costs[2000] > 2 * Math.max(costs[200], LONG_TASK_MS))
    .map(([kind, costs]) => `${kind}: ${costs[2000]} ms with 2000, ${costs[200]} ms with 200`);
  assert.deepEqual(over, []);
});
