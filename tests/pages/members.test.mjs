// The members page against the stand-in: what each role sees and may change,
// the service refusing what the page hides, account access, and invitations.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { beforeEach, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
const ROLES = ['owner', 'admin', 'member', 'auditor'];
let organization;
let users;
let accounts;

/** Adds a member of `role` with a live token to the organisation. */
async function addMember(role, displayName) {
  const user = {
    id: `user-${randomBytes(4).toString('hex')}`,
    email: `${randomBytes(3).toString('hex')}@example.test`,
    password: 'pages-extra-member',
    displayName,
    token: randomBytes(24).toString('hex'),
  };
  await suite.standin.seed({
    users: [{ id: user.id, email: user.email, password: user.password, displayName }],
    memberships: [{ userId: user.id, organizationId: organization.id, role }],
    tokens: [{ token: user.token, userId: user.id, organizationId: organization.id }],
  });
  return user;
}

beforeEach(async () => {
  await suite.standin.reset();
  ({ organization, users } = await seedOrganisation(suite.standin, {
    roles: ROLES,
    accounts: [
      { displayName: '店铺主账号', platform: 'Shopify' },
      { displayName: '品牌主页', platform: 'TikTok' },
      { displayName: '旧账号', state: 'archived' },
    ],
  }));
  users.owner2 = await addMember('owner', 'owner2 测试');
  users.admin2 = await addMember('admin', 'admin2 测试');
  ({ accounts } = await suite.standin.request('GET', 'data').then((data) => ({ accounts: data.accounts })));
  await suite.standin.seed({ invitations: [{ organizationId: organization.id, email: 'open@example.test', role: 'auditor' }] });
});

async function openMembers(t, who, options = {}) {
  const session = await suite.open(t, { navigate: false, storage: signedInAs(users[who]), label: options.label ?? `members-${who}` });
  await session.goto('/members');
  await session.page.locator('.members-table tbody tr').first().waitFor();
  return session;
}

const row = (page, name) => page.locator('.members-table tbody tr', { hasText: name });

/** What a row shows in its role and action cells: "select", "menu", the mark, or "". */
async function rowFacts(page, name) {
  const r = row(page, name);
  const cells = r.locator('td');
  return {
    select: (await cells.nth(1).getByRole('button').count()) > 0,
    menu:
      (await cells
        .nth(4)
        .getByRole('button', { name: `管理 ${name}` })
        .count()) > 0,
    mark: (await cells.nth(4).innerText()).trim(),
    you: (await r.locator('.members-you').count()) > 0,
  };
}

test('role matrix: selectors, menus, marks and role options for each signed-in role', async (t) => {
  const names = ['owner 测试', 'owner2 测试', 'admin 测试', 'admin2 测试', 'member 测试', 'auditor 测试'];
  const s = (select, menu, mark = '', you = false) => ({ select, menu, mark, you });
  // signed in as -> the facts of each row in `names` order, and the roles offered
  const matrix = [
    [
      'owner',
      [s(false, false, '受保护', true), s(false, false, '受保护'), s(true, true), s(true, true), s(true, true), s(true, true)],
      ['管理员', '成员', '审计员'],
    ],
    [
      'owner2',
      [s(false, false, '受保护'), s(false, false, '受保护', true), s(true, true), s(true, true), s(true, true), s(true, true)],
      ['管理员', '成员', '审计员'],
    ],
    [
      'admin',
      [
        s(false, false, '受保护'),
        s(false, false, '受保护'),
        s(false, false, '当前用户', true),
        s(false, false),
        s(true, true),
        s(true, true),
      ],
      ['成员', '审计员'],
    ],
    [
      'member',
      [
        s(false, false, '受保护'),
        s(false, false, '受保护'),
        s(false, false),
        s(false, false),
        s(false, false, '当前用户', true),
        s(false, false),
      ],
      null,
    ],
    [
      'auditor',
      [
        s(false, false, '受保护'),
        s(false, false, '受保护'),
        s(false, false),
        s(false, false),
        s(false, false),
        s(false, false, '当前用户', true),
      ],
      null,
    ],
  ];
  for (const [who, rows, offered] of matrix) {
    const before = (await suite.standin.received('/api/v1/member-invitations')).length;
    const session = await openMembers(t, who);
    const { page } = session;
    for (const [i, name] of names.entries()) await settlesTo(() => rowFacts(page, name), rows[i], `${who} sees ${name}`);
    const summary = async (n) => (await page.locator('.page-summary dd').allInnerTexts())[n];
    await settlesTo(() => summary(0), '6', `${who}: members`);
    if (offered) {
      await settlesTo(() => summary(2), '1', `${who}: open invitations`);
      await page.getByText('open@example.test').waitFor();
      await row(page, 'member 测试').getByRole('button', { name: 'member 测试 的组织角色' }).click();
      await settlesTo(() => page.getByRole('option').allInnerTexts(), offered, `${who}: row options`);
      await page.keyboard.press('Escape');
      await page.getByRole('button', { name: '邀请成员' }).click();
      const dialog = page.getByRole('dialog', { name: '邀请成员' });
      await dialog.getByRole('button', { name: /组织角色/ }).click();
      await settlesTo(() => page.getByRole('option').allInnerTexts(), offered, `${who}: invite options`);
      await page.keyboard.press('Escape');
      await dialog.getByRole('button', { name: '取消' }).click();
    } else {
      await settlesTo(() => summary(2), '0', `${who}: open invitations`);
      assert.equal(await page.getByRole('button', { name: '邀请成员' }).count(), 0);
      assert.equal(await page.getByText('待接受邀请', { exact: false }).count(), 1, 'only the summary card');
      await page.getByRole('button', { name: '加入团队' }).waitFor();
      const asked = (await suite.standin.received('/api/v1/member-invitations')).length;
      assert.equal(asked, before, `${who} never asks for the invitations`);
    }
    await session.shot(`members-as-${who}`);
  }
});

test('the service refuses what the rules forbid, whoever asks; accepted changes are audited', async (t) => {
  const call = async (who, method, path, body) =>
    (await suite.standin.service(method, `/api/v1${path}`, { token: users[who].token, body })).status;
  const id = (who) => users[who].id;
  const refusals = [
    ['member changes a role', 'member', 'PATCH', `/members/${id('auditor')}`, { role: 'member' }, 403],
    ['admin changes another admin', 'admin', 'PATCH', `/members/${id('admin2')}`, { role: 'member' }, 403],
    ['admin changes an owner', 'admin', 'PATCH', `/members/${id('owner')}`, { status: 'suspended' }, 403],
    ['owner changes another owner', 'owner', 'DELETE', `/members/${id('owner2')}`, undefined, 403],
    ['admin changes himself', 'admin', 'PATCH', `/members/${id('admin')}`, { role: 'member' }, 403],
    ['owner gives "owner"', 'owner', 'PATCH', `/members/${id('member')}`, { role: 'owner' }, 422],
    ['admin gives "admin"', 'admin', 'PATCH', `/members/${id('member')}`, { role: 'admin' }, 403],
    ['member invites', 'member', 'POST', '/member-invitations', { email: 'x@example.test', role: 'member' }, 403],
    ['auditor lists invitations', 'auditor', 'GET', '/member-invitations', undefined, 403],
    ['member replaces access', 'member', 'PUT', `/members/${id('auditor')}/account-access`, { items: [] }, 403],
    [
      'an archived account in the access',
      'owner',
      'PUT',
      `/members/${id('member')}/account-access`,
      { items: [{ accountId: accounts[2].id, role: 'viewer' }] },
      422,
    ],
    [
      'a repeated account in the access',
      'owner',
      'PUT',
      `/members/${id('member')}/account-access`,
      {
        items: [
          { accountId: accounts[0].id, role: 'viewer' },
          { accountId: accounts[0].id, role: 'operator' },
        ],
      },
      422,
    ],
    [
      'level "none" sent',
      'owner',
      'PUT',
      `/members/${id('member')}/account-access`,
      { items: [{ accountId: accounts[0].id, role: 'none' }] },
      422,
    ],
    ['member reads the audit log', 'member', 'GET', '/audit-events', undefined, 403],
  ];
  for (const [what, who, method, path, body, status] of refusals) assert.equal(await call(who, method, path, body), status, what);

  assert.equal(await call('admin', 'PATCH', `/members/${id('auditor')}`, { role: 'member' }), 204);
  assert.equal(await call('owner', 'PUT', `/members/${id('member')}/account-access`, { items: [] }), 204);
  assert.equal(await call('owner', 'DELETE', `/members/${id('admin2')}`), 204);
  assert.equal(await call('admin2', 'GET', '/members'), 401, 'the removed member is signed out');
  const audit = await (await suite.standin.service('GET', '/api/v1/audit-events', { token: users.owner.token })).json();
  assert.ok(audit.items, JSON.stringify(audit));
  assert.deepEqual(
    audit.items.map((event) => [event.action, event.targetName, event.targetExists]),
    [
      ['member.remove', 'admin2 测试', false],
      ['member.account_access.replace', 'member 测试', true],
      ['member.update', 'auditor 测试', true],
    ],
  );
  const session = await suite.open(t, { navigate: false, storage: signedInAs(users.owner), label: 'audited-changes' });
  await session.goto('/audit');
  await session.page.locator('.audit-table tbody tr').nth(2).waitFor();
  const rows = await session.page
    .locator('.audit-table tbody tr')
    .evaluateAll((all) => all.map((row) => [row.children[1].innerText, row.children[3].innerText.replace(/\s+/g, ' ')]));
  assert.deepEqual(rows, [
    ['移除成员', '成员 admin2 测试 已删除'],
    ['调整账号授权', '成员 member 测试'],
    ['修改成员', '成员 auditor 测试'],
  ]);
  await session.shot('members-changes-on-audit-page');
});

test('account access: the dialog saves the chosen levels in list order, and the member then sees only those', async (t) => {
  const session = await openMembers(t, 'owner', { label: 'access' });
  const { page } = session;
  const openAccess = async () => {
    await row(page, 'member 测试').getByRole('button', { name: '管理 member 测试' }).click();
    await page.getByRole('menuitem', { name: '账号授权' }).click();
    const dialog = page.getByRole('dialog', { name: 'member 测试 的账号权限' });
    await dialog.getByText('店铺主账号').waitFor();
    return dialog;
  };
  const choose = async (dialog, index, level) => {
    await dialog
      .getByRole('button', { name: /member 测试 的账号权限/ })
      .nth(index)
      .click();
    await page.getByRole('option', { name: level }).click();
  };
  const lastPut = async () =>
    JSON.parse(
      (await suite.standin.received(`/api/v1/members/${users.member.id}/account-access`))
        .filter((request) => request.method === 'PUT')
        .at(-1).body,
    );

  let dialog = await openAccess();
  assert.equal(await dialog.getByText('旧账号').count(), 0, 'archived accounts are not offered');
  await choose(dialog, 0, '可查看');
  await session.shot('members-access-dialog');
  await dialog.getByRole('button', { name: '保存授权' }).click();
  await dialog.waitFor({ state: 'detached' });
  assert.deepEqual(await lastPut(), {
    items: [
      { accountId: accounts[0].id, role: 'viewer' },
      { accountId: accounts[1].id, role: 'operator' },
    ],
  });

  dialog = await openAccess();
  await choose(dialog, 1, '未授权');
  await dialog.getByRole('button', { name: '保存授权' }).click();
  await dialog.waitFor({ state: 'detached' });
  assert.deepEqual(await lastPut(), { items: [{ accountId: accounts[0].id, role: 'viewer' }] });
  const seen = await (await suite.standin.service('GET', '/api/v1/accounts', { token: users.member.token })).json();
  assert.deepEqual(
    seen.items.map((account) => [account.displayName, account.accessRole]),
    [['店铺主账号', 'viewer']],
  );
  assert.equal((await suite.standin.service('GET', `/api/v1/accounts/${accounts[1].id}`, { token: users.member.token })).status, 404);
  const memberView = await suite.open(t, {
    navigate: false,
    desktop: false,
    storage: signedInAs(users.member),
    label: 'access-member-accounts',
  });
  await memberView.goto('/accounts');
  await memberView.page.locator('tbody tr').first().waitFor();
  const rows = memberView.page.locator('tbody tr');
  assert.equal(await rows.count(), 1);
  assert.match(await rows.first().innerText(), /店铺主账号/);
  assert.equal(await rows.first().getByRole('button', { name: /启动/ }).count(), 0, 'a viewer gets no start control');
  await memberView.shot('access-member-sees-granted-only');

  dialog = await openAccess();
  await choose(dialog, 0, '未授权');
  await suite.standin.queue('PUT', `/api/v1/members/${users.member.id}/account-access`, { status: 500, json: { message: '保存失败了' } });
  await dialog.getByRole('button', { name: '保存授权' }).click();
  await dialog.getByRole('alert').getByText('保存失败了').waitFor();
  await dialog.getByRole('button', { name: '保存授权' }).click();
  await dialog.waitFor({ state: 'detached' });
  assert.deepEqual(await lastPut(), { items: [] });
});

test('inviting: the trimmed address, the three results, resending and copying', async (t) => {
  const session = await openMembers(t, 'owner', { label: 'invite' });
  const { page } = session;
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  const invite = async (email, delivery) => {
    await suite.standin.data({ invitationDelivery: delivery });
    await page.getByRole('button', { name: '邀请成员' }).click();
    const dialog = page.getByRole('dialog', { name: '邀请成员' });
    await dialog.getByLabel('成员邮箱').fill(email);
    await dialog.getByRole('button', { name: '发送邀请' }).click();
    const result = page.getByRole('dialog', { name: '邀请已创建' });
    await result.waitFor();
    return result;
  };
  const descriptions = [
    ['sent', '邀请邮件已发送，等待对方接受'],
    ['failed', '邀请已创建，但邮件发送失败。你可以复制邀请码或在列表中重新发送。'],
    ['sending', '将邀请码安全地发送给受邀成员'],
  ];
  for (const [i, [delivery, text]] of descriptions.entries()) {
    const email = i === 0 ? '  bob@example.com  ' : `${delivery}@example.com`;
    const result = await invite(email, delivery);
    await result.getByText(text).waitFor();
    await result.getByText(`${email.trim()} · 成员`).waitFor();
    if (i === 0) {
      const posted = (await suite.standin.received('/api/v1/member-invitations')).filter((r) => r.method === 'POST');
      assert.deepEqual(JSON.parse(posted[0].body), { email: 'bob@example.com', role: 'member' });
      await result.getByRole('button', { name: '复制邀请码' }).click();
      await result.getByRole('button', { name: '已复制' }).waitFor();
      assert.match(await page.evaluate(() => navigator.clipboard.readText()), /^[A-Z0-9]{5}-[A-Z0-9]{5}$/);
      await session.shot('members-invitation-created');
    }
    await result.getByRole('button', { name: '完成' }).click();
  }
  const item = (email) => page.locator('.members-invitations li', { hasText: email });
  await item('sending@example.com').getByText('发送中', { exact: true }).waitFor();
  assert.equal(await item('sending@example.com').getByRole('button', { name: '重新发送' }).isDisabled(), true);
  await item('failed@example.com').getByText('发送失败', { exact: true }).waitFor();
  await item('bob@example.com').getByText('邮件已发送').waitFor();
  await session.shot('members-invitations-delivery');

  // A resend that fails at the service still reloads the list.
  await suite.standin.data({ invitationDelivery: 'failed' });
  const reloads = (await suite.standin.received('/api/v1/member-invitations')).filter((r) => r.method === 'GET').length;
  await item('failed@example.com').getByRole('button', { name: '重新发送' }).click();
  await page.getByRole('alert').getByText('邀请邮件发送失败').waitFor();
  await suite.standin.waitForReceived(
    (all) => all.filter((r) => r.method === 'GET' && r.path === '/api/v1/member-invitations').length > reloads,
    'the list reloaded after the failed resend',
  );
  await session.shot('members-resend-failed');

  // "复制链接" puts the fetched link on the clipboard.
  await suite.standin.queue(
    'GET',
    `/api/v1/member-invitations/${
      (await suite.standin.request('GET', 'data')).invitations.find((i) => i.email === 'bob@example.com').id
    }/link`,
    { json: { link: 'https://ostrelin.app/invite#token=fetched' }, delayMs: 300 },
  );
  await item('bob@example.com').getByRole('button', { name: '复制链接' }).click();
  await item('bob@example.com').getByRole('button', { name: '已复制' }).waitFor();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'https://ostrelin.app/invite#token=fetched');
});

test('row actions: freezing, restoring and removing a member and revoking an invitation reach the service and show at once', async (t) => {
  const session = await openMembers(t, 'owner', { label: 'row-actions' });
  const { page } = session;
  const member = row(page, 'member 测试');
  const act = async (name, action) => {
    await row(page, name)
      .getByRole('button', { name: `管理 ${name}` })
      .click();
    await page.getByRole('menuitem', { name: action }).click();
  };
  const memberRecord = async (id) => (await suite.standin.request('GET', 'data')).memberships.find((m) => m.userId === id);

  // menu action -> the status the row and the service then hold
  for (const [action, shown, stored] of [
    ['冻结成员', '已冻结', 'suspended'],
    ['恢复成员', '正常', 'active'],
  ]) {
    await act('member 测试', action);
    await member.getByText(shown, { exact: true }).waitFor();
    assert.equal((await memberRecord(users.member.id)).status, stored, action);
    if (stored === 'suspended') await session.shot('members-frozen');
  }

  // Removing asks first; "取消" keeps the member, "确认移除" removes it.
  await act('auditor 测试', '移除成员');
  const confirm = page.getByRole('alertdialog', { name: '移除成员' });
  await confirm.getByText('移除后，“auditor 测试”将立即失去团队访问权限。').waitFor();
  await confirm.getByRole('button', { name: '取消' }).click();
  await confirm.waitFor({ state: 'hidden' });
  assert.ok(await memberRecord(users.auditor.id));
  await act('auditor 测试', '移除成员');
  await confirm.getByRole('button', { name: '确认移除' }).click();
  await row(page, 'auditor 测试').waitFor({ state: 'detached' });
  assert.equal(await memberRecord(users.auditor.id), undefined);
  await page.locator('.page-summary dd').first().getByText('5', { exact: true }).waitFor();

  // Revoking the open invitation.
  const invitation = page.locator('.members-invitations li', { hasText: 'open@example.test' });
  await invitation.getByRole('button', { name: '撤销' }).click();
  const revoke = page.getByRole('alertdialog', { name: '撤销邀请' });
  await revoke.getByText('撤销发送给 open@example.test 的邀请吗？').waitFor();
  await revoke.getByRole('button', { name: '确认撤销' }).click();
  await invitation.waitFor({ state: 'detached' });
  const stored = (await suite.standin.request('GET', 'data')).invitations.find((i) => i.email === 'open@example.test');
  assert.equal(stored.state, 'revoked');
  await session.shot('members-after-row-actions');
});

test('a request that gets no answer shows the page’s own text, not the browser’s network error', async (t) => {
  const session = await suite.open(t, { navigate: false, storage: signedInAs(users.owner), label: 'members-network-failures' });
  const { page } = session;
  // The members list and the resend of an invitation never reach the service.
  await page.route(/\/api\/v1\/members$/, (route) => route.abort('connectionrefused'));
  await page.route(/\/api\/v1\/member-invitations\/[^/]+\/resend$/, (route) => route.abort('connectionrefused'));
  await session.goto('/members');
  await page.getByRole('alert').getByText('操作失败，请重试').waitFor();
  await page.locator('.members-invitations li', { hasText: 'open@example.test' }).getByRole('button', { name: '重新发送' }).click();
  // A write without an answer may have been carried out: its outcome is unknown.
  await page.getByRole('alert').getByText('操作结果未知，请刷新列表确认后再重试').waitFor();
  const alerts = await page.getByRole('alert').allInnerTexts();
  assert.deepEqual(
    alerts.filter((text) => /fetch|network/i.test(text)),
    [],
  );
  await session.shot('members-network-failures');
});
