// The account list against the stand-in: paging with the cursor stack and its
// reset by a filter, the archive toggle, row actions by state in the desktop
// and on the website, the inline network binding with its tooltip, and archive.
import assert from 'node:assert/strict';
import { beforeEach, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
const ROLES = ['owner', 'member'];
let organization;
let users;

beforeEach(async () => {
  await suite.standin.reset();
  ({ organization, users } = await seedOrganisation(suite.standin, { roles: ROLES }));
});

const seed = (records) => suite.standin.seed(records);
// The list's own requests; the cloud workbench's synchronisation pages through all accounts 100 at a time.
const accountRequests = async () =>
  (await suite.standin.received('/api/v1/accounts')).filter(
    (request) => request.method === 'GET' && new URLSearchParams(request.query).get('limit') !== '100',
  );

async function openList(t, { role = 'owner', desktop = true, answers = {}, route = '/accounts', storage = {} } = {}) {
  const session = await suite.open(t, { navigate: false, desktop, answers, storage: { ...signedInAs(users[role]), ...storage } });
  await session.goto(route);
  await session.page.locator('tbody tr').first().or(session.page.locator('.account-empty')).waitFor();
  return { ...session, session };
}

const row = (page, name) => page.locator('tbody tr', { has: page.getByRole('button', { name, exact: true }) });
const primary = (page, name) => row(page, name).locator('.account-actions > .btn');

test('paging: 31 accounts show two pages, a filter on page 3 starts again at page 1, and no request names includeDescendants', async (t) => {
  const accounts = Array.from({ length: 61 }, (_, n) => ({
    organizationId: organization.id,
    displayName: `账号 ${String(n).padStart(2, '0')}`,
    platform: n < 31 ? 'Shop' : 'Ads',
  }));
  await seed({ accounts });
  const entry = (name) => ({ name, icon: '', url: '', recommended: false, aliases: [] });
  await suite.standin.data({ platformCatalog: { [organization.id]: [entry('Shop'), entry('Ads')] } });
  const { page, session } = await openList(t);
  const paging = page.locator('.page-paging span');
  assert.equal(await paging.textContent(), '第 1 / 3 页');
  await page.getByRole('button', { name: '下一页' }).click();
  await page.getByText('第 2 / 3 页').waitFor();
  await page.getByRole('button', { name: '下一页' }).click();
  await page.getByText('第 3 / 3 页').waitFor();
  await session.shot('list-page-three');

  await page.getByRole('button', { name: '筛选平台' }).click();
  await page.getByRole('option', { name: 'Shop' }).click();
  await page.getByText('第 1 / 2 页').waitFor();
  assert.equal(await page.locator('.account-total').textContent(), '共 31 个账号');
  const last = (await accountRequests()).at(-1);
  assert.deepEqual(Object.fromEntries(new URLSearchParams(last.query)), { limit: '30', platform: 'Shop' });
  // Back from page 1 stays at page 1: the stack was emptied.
  assert.equal(await page.getByRole('button', { name: '上一页' }).isDisabled(), true);

  await page.getByRole('button', { name: '筛选平台' }).click();
  await page.getByRole('option', { name: 'Ads' }).click();
  await page.getByText('共 30 个账号').waitFor();
  assert.equal(await page.locator('.page-paging').count(), 0);
  assert.equal(
    (await accountRequests()).some((request) => request.query.includes('includeDescendants')),
    false,
  );

  // Back to the filters of page 3: the list starts at page 1 again, not at the old page.
  await page.getByRole('button', { name: '筛选平台' }).click();
  await page.getByRole('option', { name: '全部平台' }).click();
  await page.getByText('共 61 个账号').waitFor();
  await settlesTo(() => paging.textContent(), '第 1 / 3 页', 'paging back with every platform');
  await session.shot('list-filters-back-first-page');
});

test('the archive toggle resets the state filter; an archived row offers only 恢复, and restoring it lists it again', async (t) => {
  await seed({
    accounts: [
      { organizationId: organization.id, displayName: '在用', state: 'recovering' },
      { organizationId: organization.id, displayName: '旧号', state: 'archived' },
    ],
  });
  const { page, session } = await openList(t);
  await page.getByRole('button', { name: '筛选状态' }).click();
  await page.getByRole('option', { name: '待恢复' }).click();
  await suite.standin.waitForReceived((requests) => requests.some((r) => r.query.includes('state=recovering')), 'state filter');
  await page.getByRole('button', { name: '已归档' }).click();
  await row(page, '旧号').waitFor();
  const archivedQuery = (await accountRequests()).at(-1).query;
  assert.equal(archivedQuery, 'archived=true&limit=30');
  assert.deepEqual(await row(page, '旧号').locator('.account-actions button').allTextContents(), ['恢复']);
  await session.shot('archived-list');

  await row(page, '旧号').getByRole('button', { name: '恢复' }).click();
  await page.getByText('没有已归档账号').waitFor();
  await page.getByRole('button', { name: '返回账号' }).click();
  await row(page, '旧号').waitFor();
  await settlesTo(() => page.getByRole('button', { name: '筛选状态' }).textContent(), '全部状态', 'the state filter reset');
  const events = await (await suite.standin.service('GET', '/api/v1/audit-events?targetType=account', { token: users.owner.token })).json();
  assert.deepEqual(
    events.items.map((event) => event.action),
    ['account.restore'],
  );
});

const STATE_ROWS = (memberId) => [
  { displayName: '空闲', state: 'available' },
  { displayName: '他人占用', state: 'in_use', occupiedBy: { type: 'member', displayName: '乙', email: 'b@example.test' } },
  { displayName: '云端画面', state: 'in_use', occupiedBy: { type: 'remote_agent', displayName: '云端', email: '' } },
  { displayName: '云端自动化', state: 'in_use', occupiedBy: { type: 'cloud_agent', automationRunId: 'run-0123456789' } },
  { displayName: '待恢复号', state: 'recovering' },
  { displayName: '代理异常号', state: 'proxy_error' },
  { displayName: '只读号', state: 'available', accessRoles: { [memberId]: 'viewer' } },
  { displayName: '本机运行', state: 'in_use', occupiedBy: { type: 'member', displayName: '甲', email: 'a@example.test' }, leased: true },
  { displayName: '云端占本机租约', state: 'in_use', occupiedBy: { type: 'cloud_agent', automationRunId: 'run-1' }, leased: true },
];

/** This device's stored leases (the keeper's local store) of the accounts marked leased. */
function storedLeases(accounts) {
  const table = {};
  for (const account of accounts.filter((each) => each.leased)) {
    table[account.id] = {
      accountId: account.id,
      leaseId: `lease-${account.id}`,
      sessionId: `session-${account.id}`,
      deviceId: 'device-1',
      fencingToken: 3,
      state: 'running',
    };
  }
  return { 'ostrelin.localLeases': JSON.stringify(table) };
}

for (const [desktop, expected] of [
  [
    true,
    {
      空闲: ['本地启动', true],
      他人占用: ['使用中', false],
      云端画面: ['查看画面', true],
      云端自动化: ['使用中', false],
      待恢复号: ['待恢复', false],
      代理异常号: ['本地启动', false],
      只读号: null,
      本机运行: ['停止', true],
      云端占本机租约: ['使用中', false],
    },
  ],
  [
    false,
    {
      空闲: ['云端启动', true],
      他人占用: ['使用中', false],
      云端画面: ['查看画面', true],
      云端自动化: ['使用中', false],
      待恢复号: ['待恢复', false],
      代理异常号: ['云端启动', false],
      只读号: null,
      本机运行: ['使用中', false],
      云端占本机租约: ['使用中', false],
    },
  ],
]) {
  test(`row actions by state (${desktop ? 'desktop' : 'website'}, member with one view-only account)`, async (t) => {
    const rows = STATE_ROWS(users.member.id);
    const { accounts } = await seed({ accounts: rows.map(({ leased, ...account }) => ({ organizationId: organization.id, ...account })) });
    const leased = accounts.map((account, index) => ({ ...account, leased: rows[index].leased }));
    const { page, session } = await openList(t, { role: 'member', desktop, storage: storedLeases(leased) });
    for (const [name, want] of Object.entries(expected)) {
      const button = primary(page, name);
      if (want === null) {
        assert.equal(await button.count(), 0, `${name}: no action`);
        continue;
      }
      await settlesTo(async () => [await button.textContent(), await button.isEnabled()], want, name);
    }
    const cloud = row(page, '云端自动化').locator('.account-occupancy');
    await settlesTo(
      async () => [await cloud.textContent(), await cloud.getAttribute('title')],
      ['运行 · 456789', '云端自动化 · 运行 run-0123456789'],
      'the cloud run shown',
    );
    await settlesTo(() => row(page, '待恢复号').locator('.account-occupancy').textContent(), '待确认旧会话', 'the old session to confirm');
    await session.shot(desktop ? 'row-actions-desktop' : 'row-actions-website');
  });
}

test('inline binding: a proxy and 直连 send their updates, unhealthy and missing proxies cannot be chosen, the tooltip explains', async (t) => {
  const { proxies } = await seed({
    proxies: [
      { organizationId: organization.id, type: 'http', host: '127.0.0.1', port: 3128 },
      {
        organizationId: organization.id,
        type: 'socks5',
        host: '127.0.0.2',
        port: 1080,
        authType: 'username_password',
        username: 'u',
        password: 'p',
        expectedExit: { country: 'JP' },
      },
    ],
  });
  await seed({
    accounts: [
      {
        organizationId: organization.id,
        displayName: '直连号',
        fingerprintConfig: {
          timezone: { id: 'Asia/Tokyo' },
          locale: { primary: 'ja-JP', languages: ['ja-JP', 'ja'] },
          geolocation: { source: 'ip_snapshot', ip: '203.0.113.7', country: 'JP', city: 'Tokyo' },
        },
      },
      { organizationId: organization.id, displayName: '使用中号', state: 'in_use', networkProfileId: proxies[1].id },
      { organizationId: organization.id, displayName: '异常号', state: 'proxy_error' },
    ],
  });
  // The second proxy fails this device's test, so it is marked unhealthy.
  const session = await suite.open(t, { navigate: false, storage: signedInAs(users.owner) });
  const { page, bridge } = session;
  bridge.answer('test_local_proxy', { reject: { code: 'PROXY_UNAVAILABLE', message: 'refused' } });
  await session.goto('/proxies');
  await page.locator('tbody tr', { hasText: '127.0.0.2:1080' }).getByRole('button', { name: '检测' }).click();
  await page.locator('tbody tr', { hasText: '127.0.0.2:1080' }).getByText('不可用').waitFor();
  await page.getByRole('button', { name: '浏览器账号' }).click();
  await row(page, '直连号').waitFor();

  const binding = (name) => page.getByRole('button', { name: `${name} 的连接方式` });
  await settlesTo(() => binding('使用中号').isDisabled(), true, 'an account in use keeps its binding');
  await settlesTo(() => binding('异常号').isEnabled(), true, 'an account with an unhealthy proxy can be bound again');
  await binding('直连号').hover();
  const tooltip = page.getByRole('tooltip');
  await tooltip.waitFor();
  assert.equal(await tooltip.locator('.binding-tooltip-heading').textContent(), '直连：使用运行设备的网络');
  assert.deepEqual(
    await tooltip
      .locator('.binding-tooltip-row')
      .allInnerTexts()
      .then((rows) => rows.map((r) => r.replace(/\s+/g, ''))),
    ['出口IP203.0.113.7', '地区JP·Tokyo', '时区Asia/Tokyo', '语言ja-JP、ja'],
  );
  await session.shot('binding-tooltip-direct');

  await binding('直连号').click();
  const unhealthy = page.getByRole('option', { name: /127\.0\.0\.2:1080/ });
  assert.equal(await unhealthy.getAttribute('aria-disabled'), 'true');
  await session.shot('binding-menu-unhealthy-disabled');
  await unhealthy.click({ force: true });
  await page.getByRole('option', { name: /127\.0\.0\.1:3128/ }).click();
  const patched = await suite.standin.waitForReceived((requests) => {
    const updates = requests.filter((r) => r.method === 'PATCH').map((r) => JSON.parse(r.body));
    return updates.length > 0 && updates;
  }, 'binding update');
  assert.deepEqual(patched, [{ connectionMode: 'proxy', networkProfileId: proxies[0].id }]);
  await binding('直连号').filter({ hasText: '127.0.0.1:3128' }).waitFor();

  await binding('异常号').click();
  await page.getByRole('option', { name: /127\.0\.0\.1:3128/ }).click();
  await binding('异常号').filter({ hasText: '127.0.0.1:3128' }).waitFor();
  await binding('异常号').click();
  await page.getByRole('option', { name: /直连/ }).click();
  await binding('异常号').filter({ hasText: '直连' }).waitFor();
  const bodies = (await suite.standin.received()).filter((r) => r.method === 'PATCH').map((r) => JSON.parse(r.body));
  assert.deepEqual(bodies.slice(1), [
    { connectionMode: 'proxy', networkProfileId: proxies[0].id },
    { connectionMode: 'direct', networkProfileId: null },
  ]);

  await row(page, '使用中号').locator('.binding-cell').hover();
  const busyTip = page.getByRole('tooltip');
  await busyTip.waitFor();
  await session.shot('binding-tooltip-in-use');
  assert.deepEqual(
    await busyTip.innerText().then((text) =>
      text
        .split('\n')
        .map((line) => line.trim())
        .filter(Boolean),
    ),
    ['SOCKS5 代理：127.0.0.2:1080', '认证', '用户名和密码', '检测状态', '不可用', '预期出口', 'JP', '账号使用中，停止后可修改连接方式'],
  );
});

test('archive asks first and refuses while in use; the list and the empty texts follow', async (t) => {
  await seed({
    accounts: [
      { organizationId: organization.id, displayName: '可归档' },
      { organizationId: organization.id, displayName: '使用中', state: 'in_use' },
    ],
  });
  const { page, session } = await openList(t);
  await row(page, '使用中').getByRole('button', { name: '使用中 的更多操作' }).click();
  await settlesTo(() => page.getByRole('menuitem', { name: '归档账号' }).isDisabled(), true);
  await page.keyboard.press('Escape');
  await row(page, '可归档').getByRole('button', { name: '可归档 的更多操作' }).click();
  await page.getByRole('menuitem', { name: '归档账号' }).click();
  const dialog = page.getByRole('alertdialog', { name: '归档账号' });
  await dialog.getByText('归档“可归档”后，它将从账号列表隐藏；浏览器数据不会在此操作中删除。').waitFor();
  await session.shot('archive-confirmation');
  await dialog.getByRole('button', { name: '确认归档' }).click();
  await row(page, '可归档').waitFor({ state: 'detached' });

  await page.getByRole('searchbox', { name: '搜索账号名称、平台或 ID' }).fill('没有这个');
  await page.getByText('没有符合筛选条件的账号').waitFor();
  await session.shot('no-matching-accounts');
});

test("recover asks for the old browser to be stopped; the detail page rewrites tab=runs and pages the account's audit log", async (t) => {
  const { accounts } = await seed({
    accounts: [{ organizationId: organization.id, displayName: '待恢复号', state: 'recovering', currentUserDataRevision: 4 }],
  });
  const id = accounts[0].id;
  const { page, session } = await openList(t);
  await suite.standin.queue('POST', `/api/v1/accounts/${id}/leases/recover`, { status: 204 });
  await row(page, '待恢复号').getByRole('button', { name: '待恢复号 的更多操作' }).click();
  await page.getByRole('menuitem', { name: '解除待恢复' }).click();
  const dialog = page.getByRole('alertdialog', { name: '解除待恢复' });
  await dialog
    .getByText('请先确认“待恢复号”的旧浏览器已停止，且未提交的本地数据已妥善处理。解除后从最近一次已提交的数据修订启动。')
    .waitFor();
  await dialog.getByRole('button', { name: '确认旧浏览器已停止' }).click();
  await dialog.waitFor({ state: 'detached' });
  const recover = (await suite.standin.received(`/api/v1/accounts/${id}/leases/recover`))[0];
  assert.deepEqual(JSON.parse(recover.body), { confirmedStopped: true, reason: '管理员在客户端确认旧浏览器已停止' });

  // 21 events: the audit tab shows 20, then the second page.
  const events = Array.from({ length: 21 }, (_, n) => ({
    id: `e${n}`,
    organizationId: organization.id,
    occurredAt: new Date(Date.UTC(2026, 11, 1, 8, n)).toISOString(),
    action: n === 0 ? 'account.lease.recovery' : 'account.update',
    targetType: 'account',
    targetId: id,
    targetName: '待恢复号',
    // The service's own event carries an empty actor name: it reads "系统".
    result: 'success',
    ...(n === 0 ? { actorName: '' } : { actorName: '甲', actorEmail: 'a@example.test' }),
  }));
  await suite.standin.data({ auditEvents: events });
  await session.goto(`/accounts/${id}?tab=runs`);
  await page.getByRole('tab', { name: '自动化配置', selected: true }).waitFor();
  await session.waitForRoute(`/accounts/${id}?tab=automation`);
  await page.getByRole('tab', { name: '账号概览' }).click();
  await page.getByText('保留 · v4').waitFor();
  await page.getByText('尚未配置自动化').waitFor();
  await session.shot('account-detail-overview');
  await page.getByRole('tab', { name: '操作日志' }).click();
  const entries = page.locator('.audit-entry');
  await entries.first().waitFor();
  assert.equal(await entries.count(), 20);
  await page.getByRole('button', { name: '下一页' }).click();
  await page.getByText('第 2 页').waitFor();
  await entries.first().filter({ hasText: '解除异常会话' }).waitFor();
  assert.deepEqual(await entries.first().locator('.audit-actor, .audit-result').allTextContents(), ['系统', '成功']);
  await session.shot('account-audit-second-page');
});
