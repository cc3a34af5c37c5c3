// The pages while some of the service's lists cannot be reached at all (the
// connection is refused, as when the service is down): every failure reads
// as the page's own Chinese text, never the browser's ("Failed to fetch",
// WebKit's "Load failed"), and a figure whose list was not read shows "—",
// never 0.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { before, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
const ACCOUNT_ID = randomUUID();
const BROWSER_TEXTS = /Failed to fetch|Load failed|NetworkError|TypeError/;
let people;

before(async () => {
  await suite.started;
  people = await seedOrganisation(suite.standin, {
    roles: ['owner'],
    accounts: [{ id: ACCOUNT_ID, displayName: '店铺一号', platform: 'TikTok' }],
  });
});

/** Opens `route` signed in as the owner, with the service's requests for `paths` refused. */
async function openWithout(t, route, paths, label) {
  const session = await suite.open(t, { navigate: false, storage: signedInAs(people.users.owner), label });
  const refused = new RegExp(`/api/v1(${paths.join('|')})(\\?|$)`);
  await session.page.route(refused, (request) => request.abort('connectionrefused'));
  await session.goto(route);
  return session;
}

const summary = (page) =>
  page
    .locator('.page-summary > div')
    .evaluateAll((figures) =>
      figures.map((figure) => `${figure.querySelector('dt').textContent} ${figure.querySelector('dd').textContent}`),
    );

const pageText = (page) => page.locator('body').innerText();

// Each page with the lists it reads refused: what shows its failure, and its figures.
const PAGES = [
  {
    name: 'the members page',
    route: '/members',
    paths: ['/members', '/member-invitations'],
    failure: (page) => page.getByText('操作失败，请重试').first(),
    figures: ['团队成员 —', '正常使用 —', '待接受邀请 —'],
    heading: ['#members-invitations-title', '待接受邀请 —'],
  },
  {
    name: 'the proxies page',
    route: '/proxies',
    paths: ['/network-profiles'],
    failure: (page) => page.getByRole('button', { name: '重试' }),
    figures: ['代理总数 —', '本机可用 —', '已绑定账号 —'],
  },
  {
    name: 'the start, when who is signed in cannot be read',
    route: '/accounts',
    paths: ['/auth/me'],
    failure: (page) => page.getByRole('alert').filter({ hasText: '操作失败，请重试' }),
    figures: [],
    retry: true,
  },
];

for (const { name, route, paths, failure, figures, heading, retry } of PAGES) {
  test(`${name}: its figures unknown and its own failure text`, async (t) => {
    const label = route.slice(1) + (paths.includes('/auth/me') ? '-start' : '');
    const session = await openWithout(t, route, paths, label);
    const { page } = session;
    await failure(page).waitFor();
    await settlesTo(() => summary(page), figures);
    if (heading) assert.equal(await page.locator(heading[0]).innerText(), heading[1]);
    if (retry) await page.getByRole('button', { name: '重试' }).waitFor();
    assert.doesNotMatch(await pageText(page), BROWSER_TEXTS);
    await session.shot(`${label}-unreachable`);
  });
}

test('the account list: the platform catalogue and the list fail in Chinese, the count is unknown, the filters stay in line', async (t) => {
  const session = await openWithout(t, '/accounts', ['/platform-catalog', '/accounts'], 'accounts');
  const { page } = session;
  const toolbar = page.locator('.page-toolbar').first();
  await toolbar.getByText('操作失败，请重试').waitFor();
  await page.getByText('共 — 个账号').waitFor();
  assert.doesNotMatch(await pageText(page), BROWSER_TEXTS);
  // Every filter keeps the line of the search field: their middles stay level.
  const middles = await toolbar.locator('.select-trigger, .search-field').evaluateAll((controls) =>
    controls.map((control) => {
      const box = control.getBoundingClientRect();
      return Math.round(box.top + box.height / 2);
    }),
  );
  assert.equal(new Set(middles).size, 1, `middles ${middles}`);
  // The platform filter's retry is whole, inside the toolbar, and what the pointer finds there.
  const retry = toolbar.getByRole('button', { name: /重试$/ });
  const [box, row] = [await retry.boundingBox(), await toolbar.boundingBox()];
  assert.ok(box.y >= row.y && box.y + box.height <= row.y + row.height, `the retry ${JSON.stringify(box)} leaves the toolbar`);
  const hit = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.closest('button')?.textContent, {
    x: box.x + box.width - 8,
    y: box.y + box.height / 2,
  });
  assert.match(hit ?? '', /重试$/);
  await session.shot('account-list-unreachable');
});

test("an account's automation tab: the task count unknown, the list's own failure text", async (t) => {
  const { page } = await openWithout(t, `/accounts/${ACCOUNT_ID}?tab=automation`, ['/automation/tasks'], 'account-tasks');
  await page.locator('.task-side').getByText('自动化配置读取失败').waitFor();
  await page.getByText('— 项配置 · 选择脚本查看执行历史').waitFor();
  assert.equal(await page.locator('#task-side-title .task-count').innerText(), '—');
  assert.doesNotMatch(await pageText(page), BROWSER_TEXTS);
});
