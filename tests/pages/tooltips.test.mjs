// A dropdown whose shown choice fits says nothing more on hover: a native
// tooltip repeating "全部平台" or "全部连接" would sit over its own menu. A
// choice cut short shows in full.
import assert from 'node:assert/strict';
import { before, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';

const suite = pageSuite(import.meta.url);
let people;

before(async () => {
  await suite.started;
  people = await seedOrganisation(suite.standin);
});

test('the account filters carry no tooltip of what they show; a cut choice shows in full', async (t) => {
  const session = await suite.open(t, { route: '/accounts', storage: signedInAs(people.users.owner) });
  const { page } = session;
  const filters = page.locator('.select-trigger');
  await filters.first().waitFor();
  for (const shown of ['全部平台', '全部连接', '全部系统', '全部状态']) {
    const trigger = filters.filter({ hasText: shown });
    await trigger.hover();
    assert.equal(await trigger.getAttribute('title'), '', shown);
  }
  // The same trigger made narrow: its choice no longer fits.
  const trigger = filters.filter({ hasText: '全部连接' });
  await trigger.evaluate((element) => {
    element.style.minWidth = '0';
    element.style.width = '40px';
  });
  await page.mouse.move(0, 0);
  await trigger.hover();
  assert.equal(await trigger.getAttribute('title'), '全部连接');
  await session.shot('account-filters-hovered');
});
