// What opening the select control's menu costs the page with a graph's 2,000
// nodes as options, against 200 in the same run: the least of three openings'
// longest task each (the long-task observer's, 50 ms and more). Fails when the
// larger menu's is over twice the smaller's; meant for a quiet machine (the
// load is printed first).
import assert from 'node:assert/strict';
import { cpus, loadavg } from 'node:os';
import { test } from 'node:test';

import { longestTaskOf, LONG_TASK_MS, watchLongTasks } from '../harness/long-tasks.mjs';
import { pageSuite } from '../harness/suite.mjs';

const suite = pageSuite(import.meta.url);

test('opening a menu of 2,000 options against one of 200', async (t) => {
  console.log(`load average ${loadavg()[0].toFixed(1)} on ${cpus().length} cores (task times suffer under load)`);
  const opening = {};
  for (const count of [200, 2000]) {
    const { page } = await suite.open(t, { fixture: `select-${count}-options`, desktop: false });
    await page.evaluate(watchLongTasks);
    const trigger = page.getByRole('button', { name: '平台', exact: true });
    const first = page.getByRole('option', { name: '步骤 1 · 点击元素', exact: true });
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
    opening[count] = Math.min(...longest);
  }
  console.log(`opening the menu: longest task ${opening[200]} ms with 200 options, ${opening[2000]} ms with 2000`);
  assert.ok(
    opening[2000] <= 2 * Math.max(opening[200], LONG_TASK_MS),
    `opening 2000 options took a task of ${opening[2000]} ms, 200 options ${opening[200]} ms`,
  );
});
