// The audit log against the stand-in, in the Shanghai time zone: the query
// each filter sends, paging with cursors, superseded and failed requests,
// and the object column with its links.
import assert from 'node:assert/strict';
import { beforeEach, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { eventually, settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
const EVENTS = '/api/v1/audit-events';
let organization;
let users;
let accounts;
let proxies;

/** An event `minutesAgo` before 2025-03-10 12:00 Shanghai time. */
function event(n, fields = {}) {
  return {
    id: `event-${String(n).padStart(3, '0')}`,
    organizationId: organization.id,
    occurredAt: new Date(Date.parse('2025-03-10T04:00:00Z') - n * 60_000).toISOString(),
    action: 'account.update',
    actorId: users.admin.id,
    actorName: '管理员小王',
    actorEmail: users.admin.email,
    targetType: 'account',
    targetId: accounts[0].id,
    targetName: '店铺主账号',
    result: 'success',
    ...fields,
  };
}

beforeEach(async () => {
  await suite.standin.reset();
  ({ organization, users } = await seedOrganisation(suite.standin, {
    roles: ['owner', 'admin', 'member', 'auditor'],
    accounts: [{ displayName: '店铺主账号', platform: 'Shopify' }],
  }));
  ({ accounts } = await suite.standin.request('GET', 'data'));
  ({ proxies } = await suite.standin.seed({ proxies: [{ organizationId: organization.id, type: 'socks5', host: 'h', port: 1080 }] }));
});

async function openAudit(t, who, label) {
  const session = await suite.open(t, { navigate: false, storage: signedInAs(users[who]), label, timezoneId: 'Asia/Shanghai' });
  await session.goto('/audit');
  await session.page.getByRole('heading', { name: '操作记录' }).waitFor();
  return session;
}

const queries = async () => (await suite.standin.received(EVENTS)).map((request) => decodeURIComponent(request.query.replace(/^\?/, '')));
const rowsText = async (page) =>
  (await page.locator('.audit-table tbody tr td:nth-child(4)').allInnerTexts()).map((text) => text.replace(/\s+/g, ' '));
/** Waits until the newest events request asked `query`. */
const waitForQuery = (query, what) =>
  suite.standin.waitForReceived(
    (all) => decodeURIComponent(all.filter((r) => r.path === EVENTS).at(-1)?.query ?? '').replace(/^\?/, '') === query,
    what,
  );

test('each filter sends its query; paging carries the cursor; an inverted range sends nothing', async (t) => {
  await suite.standin.data({
    auditEvents: [
      ...Array.from({ length: 33 }, (_, i) => event(i + 10)),
      event(1, { action: 'account.session.start', actorId: users.owner.id, actorName: '所有者', actorEmail: users.owner.email }),
    ],
  });
  const session = await openAudit(t, 'owner', 'audit-owner');
  const { page } = session;
  await page.locator('.audit-table tbody tr').nth(29).waitFor();
  assert.deepEqual(await queries(), ['limit=30']);
  await page.getByText('第 1 页').waitFor();
  await session.shot('audit-first-page');

  // Page 2 and back; "刷新" and "上一页" resend the stored cursor.
  await page.getByRole('button', { name: '下一页' }).click();
  await page.getByText('第 2 页').waitFor();
  // The first page's rows stay until the second page's answer replaces them.
  await page.locator('.audit-table tbody tr').nth(4).waitFor({ state: 'detached' });
  await page.locator('.audit-table tbody tr').nth(3).waitFor();
  assert.equal(await page.locator('.audit-table tbody tr').count(), 4);
  const second = (await queries()).at(-1);
  assert.match(second, /^limit=30&cursor=[^&]+$/);
  assert.equal(await page.getByRole('button', { name: '下一页' }).isDisabled(), true);
  await page.getByRole('button', { name: '刷新' }).click();
  await suite.standin.waitForReceived((all) => all.filter((r) => r.path === EVENTS).length === 3, 'the refresh');
  assert.equal((await queries()).at(-1), second);
  await page.getByRole('button', { name: '上一页' }).click();
  await page.getByText('第 1 页').waitFor();
  assert.equal((await queries()).at(-1), 'limit=30');

  // The action menu: search, keys, a group, then one action from the side panel.
  const button = page.getByRole('button', { name: /操作类型/ });
  await button.focus();
  await page.keyboard.press('ArrowDown');
  const panel = page.getByRole('dialog', { name: '操作类型' });
  await panel.getByRole('searchbox', { name: '搜索分组或操作' }).fill('账号');
  await settlesTo(() => panel.getByText('全部操作').count(), 0);
  // Each key waits for the focus the one before moved (the side panel takes
  // it a frame after it opens): a key pressed before would reach the entry
  // that had it.
  const onGroup = () =>
    eventually(() => page.evaluate(() => Boolean(document.activeElement?.dataset.group)), { what: 'the focus on a group' });
  const side = page.getByRole('group', { name: '团队与授权' });
  await page.keyboard.press('ArrowDown');
  await onGroup();
  await page.keyboard.press('ArrowRight');
  await side.getByRole('button', { name: '调整账号授权' }).waitFor();
  await eventually(() => side.evaluate((element) => element.contains(document.activeElement)), { what: 'the focus in the side panel' });
  await session.shot('audit-menu-search-side-panel');
  await page.keyboard.press('ArrowLeft');
  await onGroup();
  await page.keyboard.press('Escape');
  await panel.waitFor({ state: 'detached' });
  await settlesTo(() => button.evaluate((element) => element === document.activeElement), true, 'the focus back on the button');

  await button.click();
  await panel.getByRole('button', { name: /账号会话/ }).click();
  await page.getByRole('button', { name: /账号会话/ }).waitFor();
  await page.locator('.audit-table tbody tr').first().waitFor();
  assert.equal(
    (await queries()).at(-1),
    [
      'limit=30',
      'account.remote.start',
      'account.remote.take_control',
      'account.remote.stop_requested',
      'account.session.start',
      'account.session.end',
      'account.lease.recovery',
    ]
      .map((part, i) => (i === 0 ? part : `action=${part}`))
      .join('&'),
  );
  assert.equal(await page.locator('.audit-table tbody tr').count(), 1);

  await button.click();
  await panel.getByRole('button', { name: /账号配置/ }).hover();
  await page.getByRole('group', { name: '账号配置' }).getByRole('button', { name: '修改账号' }).click();
  await waitForQuery('limit=30&action=account.update', 'one action');

  await page.getByRole('button', { name: '清除筛选' }).click();
  await page.getByRole('button', { name: /操作者/ }).click();
  await page.getByRole('option', { name: /所有者/ }).click();
  await waitForQuery(`limit=30&actorId=${users.owner.id}`, 'the actor');

  await page.getByRole('button', { name: '清除筛选' }).click();
  await page.getByLabel('开始日期').fill('2025/03/10');
  await page.getByLabel('结束日期').fill('2025/03/10');
  await waitForQuery('limit=30&from=2025-03-09T16:00:00.000Z&to=2025-03-10T16:00:00.000Z', 'one whole Shanghai day');

  const before = (await queries()).length;
  await page.getByLabel('开始日期').fill('2025/03/11');
  await page.getByRole('alert').getByText('结束日期不能早于开始日期').waitFor();
  await session.shot('audit-inverted-range');
  assert.equal((await queries()).length, before, 'no request for an inverted range');
  // Loading again cannot help an inverted range: no "重试" is offered.
  assert.equal(await page.getByRole('alert').getByRole('button', { name: '重试' }).count(), 0);

  // The actors are read again whenever the page opens.
  const FILTERS = '/api/v1/audit-events/filters';
  const read = (await suite.standin.received(FILTERS)).length;
  await session.goto('/accounts');
  await session.goto('/audit');
  await page.getByRole('heading', { name: '操作记录' }).waitFor();
  await suite.standin.waitForReceived((all) => all.filter((r) => r.path === FILTERS).length > read, 'the actors read again');
});

test('the date filters read and take days written "2025/03/10"', async (t) => {
  await suite.standin.data({ auditEvents: [event(1)] });
  const session = await openAudit(t, 'owner', 'audit-typed-days');
  const { page } = session;
  await page.locator('.audit-table tbody tr').first().waitFor();
  const start = page.getByLabel('开始日期');
  const end = page.getByLabel('结束日期');
  for (const field of [start, end]) {
    assert.equal(await field.getAttribute('type'), 'text');
    assert.match(await field.getAttribute('placeholder'), /^例如 \d{4}\/\d{2}\/\d{2}$/);
  }

  // Typed key by key as a person types; single-digit months and days are read too.
  await start.pressSequentially('2025/3/9');
  await waitForQuery('limit=30&from=2025-03-08T16:00:00.000Z', 'the typed start day');
  await end.pressSequentially('2025/03/10');
  await waitForQuery('limit=30&from=2025-03-08T16:00:00.000Z&to=2025-03-10T16:00:00.000Z', 'the typed end day');
  await session.shot('audit-typed-days');

  // A text that is no day says how to write one, sends nothing and moves nothing.
  const table = page.locator('.audit-table');
  const placed = async () => [await start.boundingBox(), await end.boundingBox(), await table.boundingBox()];
  const before = await placed();
  const sent = (await queries()).length;
  for (const text of ['2025/02/30', '2025-03-11', '3/11/2025']) {
    await end.fill(text);
    await page
      .getByRole('alert')
      .getByText(/^请按“\d{4}\/\d{2}\/\d{2}”的格式填写年\/月\/日$/)
      .waitFor();
    assert.equal(await end.getAttribute('aria-invalid'), 'true', text);
  }
  await session.shot('audit-unreadable-day');
  assert.deepEqual(await placed(), before, 'the hint moves neither the fields nor the table');
  assert.equal((await queries()).length, sent, 'no request for a text that is no day');

  // Clearing the filters empties both fields, the unreadable text included.
  await page.getByRole('button', { name: '清除筛选' }).click();
  await waitForQuery('limit=30', 'the filters cleared');
  assert.equal(await start.inputValue(), '');
  assert.equal(await end.inputValue(), '');
  assert.equal(await page.getByRole('alert').count(), 0);
});

test('a superseded answer leaves the new rows; a failed page keeps the old rows with "重试"', async (t) => {
  await suite.standin.data({
    auditEvents: [
      event(1),
      event(2, { action: 'member.update', targetType: 'member', targetId: users.member.id, targetName: 'member 测试' }),
    ],
  });
  const session = await openAudit(t, 'owner', 'audit-races');
  const { page } = session;
  await page.locator('.audit-table tbody tr').nth(1).waitFor();

  await suite.standin.queue('GET', EVENTS, { delayMs: 1500, json: { items: [event(9, { id: 'stale', targetName: '过期的回答' })] } });
  const button = page.getByRole('button', { name: /操作类型/ });
  await button.click();
  await page
    .getByRole('dialog', { name: '操作类型' })
    .getByRole('button', { name: /账号配置/ })
    .click();
  await button.click();
  await page
    .getByRole('dialog', { name: '操作类型' })
    .getByRole('button', { name: /团队与授权/ })
    .click();
  await page.getByText('member 测试').waitFor();
  await suite.standin.waitForReceived(
    (all) => all.some((r) => r.path === EVENTS && r.answer?.state === 'completed' && r.query.includes('account.create')),
    'the delayed answer was sent',
  );
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  assert.deepEqual(await rowsText(page), ['成员 member 测试']);
  await session.shot('audit-superseded-answer-dropped');

  await suite.standin.queue('GET', EVENTS, { status: 500, json: { message: '服务暂时不可用' } });
  await page.getByRole('button', { name: '刷新' }).click();
  const alert = page.getByRole('alert').filter({ hasText: '服务暂时不可用' });
  await alert.waitFor();
  assert.deepEqual(await rowsText(page), ['成员 member 测试']);
  await session.shot('audit-failed-page-keeps-rows');
  await alert.getByRole('button', { name: '重试' }).click();
  await alert.waitFor({ state: 'detached' });
  assert.deepEqual(await rowsText(page), ['成员 member 测试']);
});

test('the object column: links, text, deleted marks; invitations link for managers only; a proxy opens its search', async (t) => {
  const invitation = (await suite.standin.seed({ invitations: [{ organizationId: organization.id, email: 'new@example.test' }] }))
    .invitations[0];
  await suite.standin.data({
    auditEvents: [
      event(1),
      event(2, { targetType: 'member', targetId: 'gone-user', targetName: '离职的人' }),
      event(3, { targetType: 'member', targetId: 'gone-user-2', targetName: null }),
      event(4, { targetType: 'content', targetId: null, targetName: null, action: 'robot.dance', result: 'denied' }),
      event(5, { targetType: 'invitation', targetId: invitation.id, targetName: 'new@example.test', action: 'invitation.create' }),
      event(6, { targetType: 'organization', targetId: organization.id, targetName: '星河团队' }),
      event(7, {
        targetType: 'network_profile',
        targetId: proxies[0].id,
        targetName: 'socks5://h:1080',
        actorId: null,
        actorName: null,
        actorEmail: null,
      }),
    ],
  });
  const cells = async (page) =>
    page.locator('.audit-table tbody tr').evaluateAll((rows) =>
      rows.map((row) => {
        const target = row.children[3];
        const link = target.querySelector('button');
        return [
          row.children[1].innerText,
          row.children[2].innerText.split('\n')[0],
          target.innerText.replace(/\s+/g, ' '),
          link ? 'link' : 'text',
          row.children[4].innerText,
        ];
      }),
    );
  const expected = (invitationLinked) => [
    ['修改账号', '管理员小王', '账号 店铺主账号', 'link', '成功'],
    ['修改账号', '管理员小王', '成员 离职的人 已删除', 'text', '成功'],
    ['修改账号', '管理员小王', '成员 已删除对象', 'text', '成功'],
    ['robot.dance', '管理员小王', '内容 —', 'text', 'denied'],
    ['邀请成员', '管理员小王', '邀请 new@example.test', invitationLinked ? 'link' : 'text', '成功'],
    ['修改账号', '管理员小王', '组织 星河团队', 'text', '成功'],
    ['修改账号', '系统', '代理 socks5://h:1080', 'link', '成功'],
  ];

  const auditor = await openAudit(t, 'auditor', 'audit-auditor');
  await auditor.page.locator('.audit-table tbody tr').nth(6).waitFor();
  assert.deepEqual(await cells(auditor.page), expected(false));
  await auditor.shot('audit-targets-auditor');

  const admin = await openAudit(t, 'admin', 'audit-admin');
  await admin.page.locator('.audit-table tbody tr').nth(6).waitFor();
  assert.deepEqual(await cells(admin.page), expected(true));
  await admin.page.getByRole('button', { name: 'socks5://h:1080' }).click();
  await admin.waitForRoute('/proxies');
  await settlesTo(
    () => admin.page.getByRole('searchbox', { name: '搜索代理地址、端口或协议' }).inputValue(),
    'h:1080',
    'the proxy searched for',
  );
  await admin.shot('audit-proxy-target-opened');

  const member = await suite.open(t, { navigate: false, storage: signedInAs(users.member), label: 'audit-member' });
  await member.goto('/audit');
  await member.waitForRoute('/accounts');
});
