// The group tree in the side navigation and the top bar's global search,
// against the stand-in in real Chromium layout: drag and drop with its zones
// and the optimistic move, a refused move, inline create, rename and delete,
// and the search's sections, stale answers, failures and choices.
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
  ({ organization, users } = await seedOrganisation(suite.standin, { roles: ['owner', 'member'] }));
  const org = organization.id;
  await suite.standin.seed({
    groups: [
      { id: 'g-shop', organizationId: org, name: 'Shop' },
      { id: 'g-a', organizationId: org, name: '甲组', parentGroupId: 'g-shop' },
      { id: 'g-b', organizationId: org, name: '乙组', parentGroupId: 'g-shop' },
      { id: 'g-c', organizationId: org, name: '丙组', parentGroupId: 'g-shop' },
      { id: 'g-c1', organizationId: org, name: '丙一', parentGroupId: 'g-c' },
      { id: 'g-ads', organizationId: org, name: 'Ads' },
    ],
  });
  await suite.standin.seed({
    accounts: [
      ['g-shop', 1],
      ['g-a', 2],
      ['g-b', 3],
      ['g-c', 4],
      ['g-c1', 5],
    ].flatMap(([groupId, count]) =>
      Array.from({ length: count }, (_, n) => ({ organizationId: org, displayName: `${groupId}-${n}`, groupId })),
    ),
  });
});

async function open(t, role = 'owner', route = '/accounts') {
  const session = await suite.open(t, { navigate: false, storage: signedInAs(users[role]) });
  await session.goto(route);
  await session.page.getByRole('group', { name: '账号分组' }).getByText('Shop').waitFor();
  return { ...session, session };
}

const tree = (page) => page.getByRole('group', { name: '账号分组' });
const rowOf = (page, name) => tree(page).locator('.group-row', { has: page.getByRole('button', { name: new RegExp(`^${name}`) }) });
const expand = async (page, name) => rowOf(page, name).getByRole('button', { name: '展开分组' }).click();
/** The visible groups in order: name and total. */
const shownGroups = (page) =>
  tree(page)
    .locator('.group-select')
    .evaluateAll((buttons) =>
      buttons.map((button) => `${button.querySelector('.nav-label').textContent} ${button.querySelector('.nav-count').textContent}`),
    );
const patches = async () => (await suite.standin.received()).filter((r) => r.method === 'PATCH' && r.path.startsWith('/api/v1/groups/'));

/** Drags group `from` over `to` at a share of its height, dropping unless asked not to. */
async function drag(page, from, to, share, { drop = true } = {}) {
  const target = rowOf(page, to);
  const box = await target.boundingBox();
  await rowOf(page, from).hover();
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height * share, { steps: 6 });
  await page.mouse.move(box.x + box.width / 2 + 1, box.y + box.height * share, { steps: 2 });
  if (drop) await page.mouse.up();
}

test('dragging the last of three siblings above the first sends one move, shows 0, 1, 2 and keeps the totals; a refused move restores the tree', async (t) => {
  const { page, session } = await open(t);
  await expand(page, 'Shop');
  await settlesTo(() => shownGroups(page), ['Shop 15', '甲组 2', '乙组 3', '丙组 9', 'Ads 0'], 'Shop expanded');

  await drag(page, '丙组', '甲组', 0.1, { drop: false });
  await settlesTo(() => rowOf(page, '甲组').getAttribute('class'), 'group-row drop-before', 'the drop before the first sibling shown');
  await settlesTo(() => tree(page).getByText('放入').count(), 1, 'one drop label');
  await session.shot('drag-before-first-sibling');
  await page.mouse.up();
  await page.waitForFunction(() => document.querySelectorAll('.group-row.drop-before').length === 0);
  await settlesTo(() => shownGroups(page), ['Shop 15', '丙组 9', '甲组 2', '乙组 3', 'Ads 0'], 'the moved group shown first');
  const sent = await suite.standin.waitForReceived(async () => {
    const list = await patches();
    return list.length ? list : undefined;
  }, 'the move');
  assert.deepEqual(
    sent.map((r) => [r.path, JSON.parse(r.body)]),
    [['/api/v1/groups/g-c', { parentGroupId: 'g-shop', sortOrder: 0 }]],
  );
  const stored = await (await suite.standin.service('GET', '/api/v1/groups/tree', { token: users.owner.token })).json();
  assert.deepEqual(
    stored.items[0].children.map((g) => [g.name, g.sortOrder]),
    [
      ['丙组', 0],
      ['甲组', 1],
      ['乙组', 2],
    ],
  );

  // The service refuses the next move: the tree goes back and the error shows at its top.
  await suite.standin.queue('PATCH', '/api/v1/groups/g-b', { status: 500, json: { message: '移动失败' } });
  await drag(page, '乙组', 'Ads', 0.5);
  await tree(page).getByRole('alert').filter({ hasText: '移动失败' }).waitFor();
  await settlesTo(() => shownGroups(page), ['Shop 15', '丙组 9', '甲组 2', '乙组 3', 'Ads 0'], 'the tree restored');
  await session.shot('move-refused-tree-restored');
});

test("a drop on the dragged group's own descendant shows no indicator and sends nothing; the root zone moves to the end of the top level", async (t) => {
  const { page, session } = await open(t);
  await expand(page, 'Shop');
  await expand(page, '丙组');
  await drag(page, 'Shop', '丙一', 0.5, { drop: false });
  assert.equal(await tree(page).locator('.group-row[class*="drop-"]').count(), 0);
  await settlesTo(() => tree(page).getByText('移到根层级末尾').isVisible(), true, 'the root zone shown');
  await session.shot('drag-over-descendant-no-indicator');
  await page.mouse.up();
  assert.equal((await patches()).length, 0);

  const zone = tree(page).getByText('移到根层级末尾');
  await rowOf(page, '丙一').hover();
  await page.mouse.down();
  const start = await rowOf(page, '丙一').boundingBox();
  await page.mouse.move(start.x + start.width / 2, start.y + start.height + 4, { steps: 4 });
  await zone.waitFor();
  const box = await zone.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 6 });
  await page.mouse.up();
  await suite.standin.waitForReceived(async () => (await patches()).length === 1 || undefined, 'root move');
  assert.deepEqual(JSON.parse((await patches())[0].body), { parentGroupId: null, sortOrder: 2 });
  await page.waitForFunction(() => [...document.querySelectorAll('.group-select .nav-label')].at(-1)?.textContent === '丙一');
});

test('create, rename, keyboard move and delete; deleting the selected group selects its parent', async (t) => {
  const { page, session } = await open(t);
  await tree(page).getByRole('button', { name: '新建分组' }).click();
  await tree(page).getByPlaceholder('新建分组').fill('  Outlet  ');
  await tree(page).getByPlaceholder('新建分组').press('Enter');
  await rowOf(page, 'Outlet').waitFor();
  const created = (await suite.standin.received()).find((r) => r.method === 'POST' && r.path === '/api/v1/groups');
  assert.deepEqual(JSON.parse(created.body), { name: 'Outlet', parentGroupId: null });

  await rowOf(page, 'Outlet').hover();
  await rowOf(page, 'Outlet').getByRole('button', { name: '重命名' }).click();
  await tree(page).getByPlaceholder('分组名称').fill('折扣店');
  await tree(page).getByPlaceholder('分组名称').press('Enter');
  await rowOf(page, '折扣店').waitFor();

  // Alt+ArrowUp on the drag handle moves it one place up.
  await rowOf(page, '折扣店').hover();
  await rowOf(page, '折扣店').getByRole('button', { name: '拖动 折扣店 调整顺序' }).press('Alt+ArrowUp');
  await page.waitForFunction(
    () => [...document.querySelectorAll('.group-select .nav-label')].map((b) => b.textContent).join() === 'Shop,折扣店,Ads',
  );

  await expand(page, 'Shop');
  await rowOf(page, '乙组').getByRole('button', { name: /^乙组/ }).click();
  await session.waitForRoute('/accounts?group=g-b');
  await page.getByRole('heading', { name: '乙组' }).waitFor();
  await rowOf(page, '乙组').hover();
  await rowOf(page, '乙组').getByRole('button', { name: '删除' }).click();
  const dialog = page.getByRole('alertdialog', { name: '删除分组' });
  await dialog.getByText('删除“乙组”后，直属账号和子分组将自动提升到上一级。').waitFor();
  await session.shot('delete-group-confirmation');
  await dialog.getByRole('button', { name: '确认删除' }).click();
  await session.waitForRoute('/accounts?group=g-shop');
  await page.getByRole('heading', { name: 'Shop' }).waitFor();
  await settlesTo(async () => (await shownGroups(page)).slice(0, 3), ['Shop 15', '甲组 2', '丙组 9'], 'the deleted group gone');
});

test('global search: any case finds "Shop", an archived-only match is marked, a stale answer never shows, choices navigate', async (t) => {
  await suite.standin.seed({
    accounts: [{ organizationId: organization.id, displayName: '旧店铺号', state: 'archived', platform: 'Shop' }],
  });
  const { page, session } = await open(t);
  const box = page.getByRole('combobox', { name: '搜索账号、分组、代理或成员' });
  // This machine is no Mac: the hint names its own key.
  assert.equal(await page.locator('.global-search-hint').textContent(), 'Ctrl K');
  await session.shot('global-search-key-hint');
  await page.keyboard.press('Control+k');
  await settlesTo(() => box.evaluate((input) => input === document.activeElement), true);
  await page.getByText('输入关键词搜索当前组织。支持 ⌘/Ctrl + K 快速打开。').waitFor();

  await box.fill('shop');
  const panel = page.getByRole('listbox', { name: '搜索结果' });
  await panel.getByRole('region', { name: '分组' }).waitFor();
  // Groups match on their whole path, so the children of "Shop" are found too.
  assert.deepEqual(await panel.getByRole('region', { name: '分组' }).locator('.global-search-sub').allTextContents(), [
    'Shop',
    'Shop / 甲组',
    'Shop / 乙组',
    'Shop / 丙组',
    'Shop / 丙组 / 丙一',
  ]);
  await box.fill('旧店铺');
  const accounts = panel.getByRole('region', { name: '账号' });
  await accounts.waitFor();
  const sub = await accounts.locator('.global-search-sub').allTextContents();
  assert.equal(sub.length, 1);
  assert.match(sub[0], /^Shop · 已归档 · /);
  await session.shot('search-archived-only');

  // The first query's account answers arrive late; the second query's results are shown, the first's never.
  await box.fill('');
  const late = { delayMs: 1500, json: { items: [{ id: 'late-1', displayName: '迟到的结果', platform: 'Web' }], total: 1 } };
  await suite.standin.queue('GET', '/api/v1/accounts', late, late);
  await box.fill('迟到');
  await suite.standin.waitForReceived(
    (requests) => requests.some((r) => r.query.includes(encodeURIComponent('迟到'))) || undefined,
    'first query',
  );
  await box.fill('甲组');
  await panel.getByRole('region', { name: '分组' }).waitFor();
  await suite.standin.waitForReceived(
    (requests) =>
      requests.filter((r) => r.answer?.state === 'completed' && r.query.includes(encodeURIComponent('迟到'))).length === 2 || undefined,
    'late answers',
  );
  assert.equal(await panel.getByText('迟到的结果').count(), 0);

  await box.press('ArrowDown');
  await box.press('Enter');
  await session.waitForRoute('/accounts?group=g-a');
  await settlesTo(() => box.inputValue(), '', 'the search emptied after a choice');
  await page.getByRole('heading', { name: '甲组' }).waitFor();
});

test('global search: when all four sources fail it says so', async (t) => {
  // A page that has not loaded the proxies yet, so none come from the cache.
  const { page, session } = await open(t, 'owner', '/platform-catalog');
  // Every read of the three lists fails from now on: a count of queued
  // failures could be used up by the page's own refreshes on a busy machine.
  await page.route(/\/api\/v1\/(accounts|network-profiles|members)(\?|$)/, (route) =>
    route.request().method() === 'GET' ? route.fulfill({ status: 500, json: { message: '服务异常' } }) : route.fallback(),
  );
  const box = page.getByRole('combobox', { name: '搜索账号、分组、代理或成员' });
  await box.fill('zzz');
  await page.getByText('搜索失败，请稍后重试。').waitFor();
  await session.shot('search-all-sources-failed');
});

test('a create whose answer was lost after it was stored is told as unknown, its input closed and the tree read again; a gateway page for a rename too; the service own refusal stays a failure under the input', async (t) => {
  const { page, session } = await open(t);
  const UNKNOWN = '操作结果未知，请刷新列表确认后再重试';
  await suite.standin.queue('POST', '/api/v1/groups', { route: true, dropAfterBytes: 1 });
  await tree(page).getByRole('button', { name: '新建分组' }).click();
  await tree(page).getByPlaceholder('新建分组').fill('Outlet');
  await tree(page).getByPlaceholder('新建分组').press('Enter');
  await tree(page).getByRole('alert').filter({ hasText: UNKNOWN }).waitFor();
  await rowOf(page, 'Outlet').waitFor();
  assert.equal(await tree(page).getByPlaceholder('新建分组').count(), 0, 'no input left to save the group again');
  await session.shot('group-create-answer-lost');
  assert.equal((await suite.standin.received('/api/v1/groups')).filter((r) => r.method === 'POST').length, 1);
  assert.equal((await shownGroups(page)).filter((shown) => shown.startsWith('Outlet ')).length, 1);

  const gatewayPage = { status: 502, headers: { 'content-type': 'text/html' }, body: '<html><h1>502 Bad Gateway</h1></html>' };
  const rename = async (name) => {
    await rowOf(page, 'Ads').hover();
    await rowOf(page, 'Ads').getByRole('button', { name: '重命名' }).click();
    await tree(page).getByPlaceholder('分组名称').fill(name);
    await tree(page).getByPlaceholder('分组名称').press('Enter');
  };
  await suite.standin.queue('PATCH', '/api/v1/groups/g-ads', gatewayPage);
  await rename('广告');
  await settlesTo(() => tree(page).getByPlaceholder('分组名称').count(), 0, 'the rename input closed');
  await tree(page).getByRole('alert').filter({ hasText: UNKNOWN }).waitFor();
  await session.shot('group-rename-gateway-page');

  await suite.standin.queue('PATCH', '/api/v1/groups/g-ads', { status: 502, json: { message: '分组服务暂不可用' } });
  await rename('广告');
  await tree(page).locator('.group-edit').getByRole('alert').filter({ hasText: '分组服务暂不可用' }).waitFor();
  assert.equal(await tree(page).getByPlaceholder('分组名称').count(), 1, 'a refusal keeps the input');
  assert.equal(await tree(page).getByText(UNKNOWN).count(), 0);
  await session.shot('group-rename-refused');
});

test('the unknown text of a create stays with the tree read that followed it and goes once the tree is read again', async (t) => {
  const session = await suite.open(t, { navigate: false, storage: signedInAs(users.owner), clock: true });
  await session.goto('/accounts');
  const { page } = session;
  await tree(page).getByText('Shop').waitFor();
  const UNKNOWN = '操作结果未知，请刷新列表确认后再重试';
  await suite.standin.queue('POST', '/api/v1/groups', { route: true, dropAfterBytes: 1 });
  await tree(page).getByRole('button', { name: '新建分组' }).click();
  await tree(page).getByPlaceholder('新建分组').fill('Outlet');
  await tree(page).getByPlaceholder('新建分组').press('Enter');
  await rowOf(page, 'Outlet').waitFor();
  await tree(page).getByRole('alert').filter({ hasText: UNKNOWN }).waitFor();
  const reads = async () => (await suite.standin.received('/api/v1/groups/tree')).length;
  const before = await reads();

  // Another page, once the tree is no longer fresh, reads it again: the text has done its work.
  await page.clock.fastForward(31_000);
  await page.getByRole('button', { name: 'g-shop-0', exact: true }).click();
  await settlesTo(async () => (await reads()) > before, true, 'the tree read again');
  await settlesTo(() => tree(page).getByText(UNKNOWN).count(), 0, 'the unknown text gone');
  assert.equal((await shownGroups(page)).filter((shown) => shown.startsWith('Outlet ')).length, 1);
  await session.shot('group-unknown-text-gone');
});
