// The account list's columns stay where they are whatever its rows hold: a
// long name or a proxy binding in one row moves no column of the others.
import assert from 'node:assert/strict';
import { before, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';

const suite = pageSuite(import.meta.url);
let people;

before(async () => {
  await suite.started;
  people = await seedOrganisation(suite.standin, {
    accounts: [
      { displayName: '短名', platform: 'Shopify' },
      { displayName: '一个名字非常非常长的跨境电商店铺主账号（东南亚站点）', platform: 'TikTok Shop' },
    ],
  });
});

const columnStarts = (page) =>
  page.locator('main table thead th').evaluateAll((cells) => cells.map((cell) => Math.round(cell.getBoundingClientRect().left)));

test('the account columns start at the same places for any rows', async (t) => {
  const session = await suite.open(t, { route: '/accounts', storage: signedInAs(people.users.owner) });
  const { page } = session;
  await page.getByText('共 2 个账号').waitFor();
  const both = await columnStarts(page);
  assert.equal(both.length, 8);
  await session.shot('account-columns-both-rows');
  await page.getByPlaceholder('搜索账号名称、平台或 ID').fill('短名');
  await page.getByText('共 1 个账号').waitFor();
  assert.deepEqual(await columnStarts(page), both);
  await session.shot('account-columns-one-row');
});
