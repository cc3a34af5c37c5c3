// The account list's columns stay where they are whatever its rows hold: a
// long name or a proxy binding in one row moves no column of the others; a
// long occupant's e-mail stays inside its column; with no message to tell,
// the table sits right under the toolbar.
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
      {
        displayName: '占用中',
        platform: 'Shopify',
        state: 'in_use',
        occupiedBy: { type: 'member', displayName: '张三', email: 'zhangsan.operations-team@example-company.test' },
      },
    ],
  });
});

const columnStarts = (page) =>
  page.locator('main table thead th').evaluateAll((cells) => cells.map((cell) => Math.round(cell.getBoundingClientRect().left)));

test('the account columns start at the same places for any rows', async (t) => {
  const session = await suite.open(t, { route: '/accounts', storage: signedInAs(people.users.owner) });
  const { page } = session;
  await page.getByText('共 3 个账号').waitFor();
  const both = await columnStarts(page);
  assert.equal(both.length, 8);
  await session.shot('account-columns-both-rows');
  await page.getByPlaceholder('搜索账号名称、平台或 ID').fill('短名');
  await page.getByText('共 1 个账号').waitFor();
  assert.deepEqual(await columnStarts(page), both);
  await session.shot('account-columns-one-row');
});

test('with no message, the account table sits right under the toolbar', async (t) => {
  const session = await suite.open(t, {
    route: '/accounts',
    viewport: { width: 1100, height: 720 },
    storage: signedInAs(people.users.owner),
  });
  const { page } = session;
  await page.getByText('共 3 个账号').waitFor();
  const toolbar = page.locator('.account-toolbar');
  const [bar, table, gap] = [
    await toolbar.boundingBox(),
    await page.locator('main table').boundingBox(),
    await toolbar.evaluate((element) => parseFloat(getComputedStyle(element).marginBottom)),
  ];
  await session.shot('account-table-under-toolbar');
  assert.equal(await page.getByRole('alert').count(), 0);
  assert.ok(Math.abs(table.y - (bar.y + bar.height) - gap) <= 1, `the table starts ${table.y - (bar.y + bar.height)} px under the toolbar`);
});

// The window's default size and a narrower one: the occupant's lines stay inside their column.
for (const viewport of [
  { width: 1280, height: 800 },
  { width: 1440, height: 900 },
]) {
  test(`at ${viewport.width}x${viewport.height} a long occupant's e-mail stays inside its column`, async (t) => {
    const session = await suite.open(t, { route: '/accounts', viewport, storage: signedInAs(people.users.owner) });
    const { page } = session;
    const occupant = page.locator('.account-occupancy').filter({ hasText: '张三' });
    await occupant.waitFor();
    await session.shot(`account-occupant-${viewport.width}`);
    // A line wider than its box is cut there (and ends in "…"), and the box stays inside the column.
    const overflowing = await occupant.locator('span').evaluateAll((lines) =>
      lines
        .filter((line) => {
          const column = line.closest('td').getBoundingClientRect();
          const cut = getComputedStyle(line).overflowX !== 'visible';
          return (line.scrollWidth > line.clientWidth && !cut) || line.getBoundingClientRect().right > column.right;
        })
        .map((line) => line.textContent),
    );
    assert.deepEqual(overflowing, []);
    // The whole text is there for the pointer.
    assert.equal(await occupant.getAttribute('title'), '张三 · zhangsan.operations-team@example-company.test');
  });
}
