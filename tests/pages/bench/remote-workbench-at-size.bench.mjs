// What the cloud workbench costs the page at 5,000 accounts, against 500 in
// the same run, nobody holding an account: opening it (the longest task from
// the page's first script until its first listing is drawn, the least of
// three openings) and the longest task of each of three listings after that
// (every 15 s, each changing nothing), from the long-task observer (50 ms and
// more). Fails when 5,000 accounts cost over about twice what 500 do; meant
// for a quiet machine (the load is printed first).
import assert from 'node:assert/strict';
import { cpus, loadavg } from 'node:os';
import { test } from 'node:test';

import { answeredAfterNextFrame, longestTaskOf, LONG_TASK_MS, watchLongTasks } from '../harness/long-tasks.mjs';
import { seedOrganisation, signedInAs } from '../harness/people.mjs';
import { pageSuite } from '../harness/suite.mjs';

const suite = pageSuite(import.meta.url);
const OPENINGS = 3;
const LISTINGS = 3;

/** Resolves once the page has the last page of a listing of the accounts (100 a page). */
const listingAnswered = (page) =>
  page.waitForResponse(
    async (response) =>
      new URL(response.url()).pathname.endsWith('/accounts') &&
      new URL(response.url()).searchParams.get('limit') === '100' &&
      !(await response.json()).nextCursor,
    { timeout: 60_000 },
  );

test('the cloud workbench with 500 and 5,000 accounts: opening it and each listing', async (t) => {
  console.log(`load average ${loadavg()[0].toFixed(1)} on ${cpus().length} cores (task times suffer under load)`);
  const costs = {};
  for (const size of [500, 5_000]) {
    await suite.standin.reset();
    const { organization, users } = await seedOrganisation(suite.standin);
    await suite.standin.seed({
      accounts: Array.from({ length: size }, (_, n) => ({
        organizationId: organization.id,
        displayName: `账号${n + 1}`,
        platform: 'TikTok',
      })),
    });
    const session = await suite.open(t, { navigate: false, storage: signedInAs(users.owner) });
    const { page } = session;
    await page.addInitScript(watchLongTasks);
    const openings = [];
    for (let opening = 0; opening < OPENINGS; opening++) {
      const listed = listingAnswered(page);
      await (opening === 0 ? session.goto('/remote') : page.reload());
      await page.getByText(`全部账号 ${size}`).waitFor({ timeout: 60_000 });
      await listed;
      await answeredAfterNextFrame(page);
      openings.push(await page.evaluate(() => Math.max(0, ...window.longTasks.map((task) => task.duration))));
    }
    const listings = [];
    for (let listing = 0; listing < LISTINGS; listing++) {
      listings.push(
        await longestTaskOf(
          page,
          () => undefined,
          () => listingAnswered(page),
        ),
      );
    }
    costs[size] = { openings: openings.map(Math.round), opening: Math.round(Math.min(...openings)), listings: listings.map(Math.round) };
    await page.close();
  }
  console.log(`longest task (ms) by accounts: ${JSON.stringify(costs)}`);
  const bound = (small) => 2 * Math.max(small, LONG_TASK_MS) + LONG_TASK_MS;
  const over = [];
  if (costs[5_000].opening > bound(costs[500].opening)) over.push(`opening: ${costs[5_000].opening} ms, ${costs[500].opening} ms at 500`);
  const listing = (size) => Math.max(...costs[size].listings);
  if (listing(5_000) > bound(listing(500))) over.push(`a listing: ${listing(5_000)} ms, ${listing(500)} ms at 500`);
  assert.deepEqual(over, []);
});
