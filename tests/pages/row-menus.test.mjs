// The "更多操作" menu of a table's last row opens in the top layer: wholly
// inside the window, drawn over everything (no scroll box clips it), without
// the table growing a scroll bar of its own; the keys still work.
import assert from 'node:assert/strict';
import { beforeEach, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
let organization;
let users;

beforeEach(async () => {
  await suite.standin.reset();
  ({ organization, users } = await seedOrganisation(suite.standin, { roles: ['owner'] }));
});

/** Where the open menu lies, whether each entry is the topmost element at its centre, and the table's own scroll room. */
function menuFacts(page) {
  return page.evaluate(() => {
    const menu = document.querySelector('[role=menu]');
    const box = menu.getBoundingClientRect();
    const entries = [...menu.querySelectorAll('[role=menuitem]')].map((entry) => {
      const at = entry.getBoundingClientRect();
      const top = document.elementFromPoint(at.left + at.width / 2, at.top + at.height / 2);
      return { label: entry.textContent, topmost: entry.contains(top) };
    });
    const wrap = document.querySelector('.data-table-wrap');
    return {
      inside: box.top >= 0 && box.left >= 0 && box.bottom <= window.innerHeight && box.right <= window.innerWidth,
      entries,
      tableScrolls: wrap.scrollHeight > wrap.clientHeight || wrap.scrollWidth > wrap.clientWidth,
      focused: document.activeElement?.textContent,
    };
  });
}

const CASES = [
  {
    name: 'accounts, a long list scrolled to its end: the menu opens upwards',
    route: '/accounts',
    seed: () => ({ accounts: Array.from({ length: 24 }, (_, n) => ({ organizationId: organization.id, displayName: `账号${n + 1}` })) }),
    button: '账号24 的更多操作',
    entries: ['查看详情', '云端启动', '自动化', '编辑账号', '归档账号'],
    shot: 'accounts-last-row-menu',
  },
  {
    name: 'proxies, a short list: the menu hangs below the table',
    route: '/proxies',
    seed: () => ({
      proxies: [1, 2].map((n) => ({ organizationId: organization.id, type: 'http', host: `proxy${n}.example`, port: 3128 })),
    }),
    button: 'proxy2.example:3128 的更多操作',
    entries: ['编辑代理', '删除代理'],
    shot: 'proxies-last-row-menu',
  },
];

for (const item of CASES) {
  test(`row menu of the last row: ${item.name}`, async (t) => {
    await suite.standin.seed(item.seed());
    const session = await suite.open(t, { navigate: false, viewport: { width: 1280, height: 720 }, storage: signedInAs(users.owner) });
    const { page } = session;
    await session.goto(item.route);
    await page.locator('tbody tr').first().waitFor();
    const button = page.getByRole('button', { name: item.button, exact: true });
    await button.scrollIntoViewIfNeeded();
    // The menu puts the focus on its first entry once it is open; keys pressed
    // before that would reach the button.
    const focused = () => page.evaluate(() => document.activeElement?.textContent);
    const opened = async () => {
      await page.getByRole('menu').waitFor();
      await settlesTo(focused, item.entries[0], 'the focus on the first entry');
    };
    await button.click();
    await opened();
    await session.shot(item.shot);
    const facts = await menuFacts(page);
    assert.equal(facts.inside, true, 'the menu lies inside the window');
    assert.deepEqual(
      facts.entries,
      item.entries.map((label) => ({ label, topmost: true })),
    );
    assert.equal(facts.tableScrolls, false, 'the table has no scroll bar of its own');
    assert.equal(facts.focused, item.entries[0]);

    // Keys: Arrow Up wraps to the last entry, Escape closes and gives the focus back to the button.
    await page.keyboard.press('ArrowUp');
    await settlesTo(focused, item.entries.at(-1));
    await page.keyboard.press('Escape');
    await page.getByRole('menu').waitFor({ state: 'detached' });
    await settlesTo(() => button.evaluate((element) => element === document.activeElement), true, 'the focus back on the button');
    // Arrow Down on the button opens it again; Tab closes it and moves on from the button.
    await page.keyboard.press('ArrowDown');
    await opened();
    await page.keyboard.press('Tab');
    await page.getByRole('menu').waitFor({ state: 'detached' });
  });
}
