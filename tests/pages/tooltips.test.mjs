// A dropdown's closed trigger carries the chosen label as its tooltip; while
// its menu is open it carries none, so no native tooltip sits over the
// options it opened.
import assert from 'node:assert/strict';
import { before, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
let people;

before(async () => {
  await suite.started;
  people = await seedOrganisation(suite.standin);
});

test('the account filters: the chosen label as tooltip while closed, none while the menu is open', async (t) => {
  const session = await suite.open(t, { route: '/accounts', storage: signedInAs(people.users.owner) });
  const { page } = session;
  const filters = page.locator('.select-trigger');
  await filters.first().waitFor();
  for (const shown of ['全部平台', '全部连接', '全部系统', '全部状态']) {
    const trigger = filters.filter({ hasText: shown });
    assert.equal(await trigger.getAttribute('title'), shown, `${shown} closed`);
    await trigger.click();
    await page.getByRole('listbox').waitFor();
    await settlesTo(() => trigger.getAttribute('title'), null, `${shown} open`);
    if (shown === '全部连接') await session.shot('connection-filter-open');
    await page.keyboard.press('Escape');
    await page.getByRole('listbox').waitFor({ state: 'detached' });
    await settlesTo(() => trigger.getAttribute('title'), shown, `${shown} closed again`);
  }
  await session.shot('account-filters-closed');
});
