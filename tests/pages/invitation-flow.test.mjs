// Joining a team by invitation against the service stand-in: by code, by
// link (stored as pending), signed in from the workspace's dialog and banner,
// and by proving the e-mail address on the public verification page while the
// flow polls. Each way ends in the invited team; the end states (another
// address, accepted, expired, revoked) show only what they say.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { test } from 'node:test';

import { TOKEN_KEY, seedOrganisation } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { eventually, settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
const PENDING_KEY = 'ostrelin.pendingInvitation';
const VERIFICATION_KEY = 'ostrelin.invitationVerification';
const PASSWORD = 'pages-joiner-1';
const STATUS = '/api/v1/auth/email-verifications/status';

/**
 * 星河团队 (owner "owner 测试") invites; 北辰团队 has a member "member 测试"
 * (proven address, password known). Resolves with both teams, the member and
 * the seeded invitations by name.
 */
async function seedTeams(invitations = {}) {
  await suite.started;
  await suite.standin.reset();
  const host = await seedOrganisation(suite.standin, { roles: ['owner'] });
  const other = await seedOrganisation(suite.standin, { name: '北辰团队', roles: ['member'] });
  const names = Object.keys(invitations);
  const seeded = await suite.standin.seed({
    invitations: names.map((name) => ({ organizationId: host.organization.id, ...invitations[name] })),
  });
  return {
    host: host.organization,
    other: other.organization,
    member: other.users.member,
    invitations: Object.fromEntries(names.map((name, i) => [name, seeded.invitations[i]])),
  };
}

const pending = (token) => ({ [PENDING_KEY]: JSON.stringify({ token, expires: Date.now() + 86_400_000 }) });
const bodies = async (path) => (await suite.standin.received(`/api/v1${path}`)).map((request) => JSON.parse(request.body));
const inTeam = (page, name) => page.getByRole('button', { name: `当前团队：${name}，切换团队` }).waitFor({ timeout: 30_000 });
const sessionValue = (page, key) => page.evaluate((name) => window.sessionStorage.getItem(name), key);
/**
 * Moves the paused page clock in steps until `check()` holds; resolves with the
 * time moved. The page schedules its next poll when an answer arrives, which
 * may be during a step, so the time is known only to a step.
 */
async function advanceUntil(session, check, { stepMs = 500, limitMs = 10_000 } = {}) {
  for (let moved = 0; moved <= limitMs; moved += stepMs) {
    if (await check()) return moved;
    await session.clock.runFor(stepMs);
  }
  throw new Error(`not reached within ${limitMs} ms of the page's clock`);
}

/** Signed out, the join tab in e-mail mode: sends the verification of `address` with the page's clock paused. */
async function sendVerification(t, address, label) {
  const session = await suite.open(t, { desktop: false, clock: true, label });
  const { page } = session;
  await page.getByRole('navigation', { name: '账号入口' }).getByRole('button', { name: '加入团队' }).click();
  await page.getByRole('button', { name: '通过邮箱查找邀请' }).click();
  await session.pauseClock(1000);
  // The page's own count of the status requests it made and of the answers it
  // got: the stand-in sees a request only after a network hop, which a loaded
  // machine may stretch past a step of the paused clock.
  await page.evaluate((status) => {
    const fetchFirst = window.fetch;
    window.__status = { asked: 0, answered: 0 };
    window.fetch = (input, init) => {
      if (!new URL(input instanceof Request ? input.url : String(input)).pathname.endsWith(status)) return fetchFirst(input, init);
      window.__status.asked += 1;
      return fetchFirst(input, init).finally(() => {
        window.__status.answered += 1;
      });
    };
  }, STATUS);
  await page.getByRole('textbox', { name: '受邀邮箱' }).fill(address);
  await page.getByRole('button', { name: '验证邮箱并继续' }).click();
  await suite.standin.waitForReceived((requests) => requests.some((r) => r.path === STATUS), 'the first status');
  return session;
}

test('by code: the code as typed, then the preview and the form; registering joins the team', async (t) => {
  const { host, invitations } = await seedTeams({ newcomer: { email: 'new.member@example.com', code: 'K7MP9-XQ2RH' } });
  const { token } = invitations.newcomer;
  const session = await suite.open(t, { desktop: false, label: 'by-code' });
  const { page } = session;
  await page.getByRole('navigation', { name: '账号入口' }).getByRole('button', { name: '加入团队' }).click();
  await page.getByRole('heading', { name: '加入已有团队' }).waitFor();
  await page.getByRole('textbox', { name: '邀请码' }).fill(' K7MP9-XQ2RH');
  await session.shot('code-form');
  await page.getByRole('button', { name: '查看邀请' }).click();

  await page.getByRole('heading', { name: `加入「${host.name}」` }).waitFor();
  assert.deepEqual(await bodies('/auth/invitations/code'), [{ code: ' K7MP9-XQ2RH' }]);
  assert.deepEqual(await bodies('/auth/invitations/preview'), [{ token }]);
  await page.getByText('owner 测试 邀请你加入团队').waitFor();
  await settlesTo(
    () => page.getByRole('textbox', { name: '受邀邮箱' }).inputValue(),
    'new.member@example.com',
    'the invited address filled in',
  );
  assert.equal(await page.getByRole('textbox', { name: '受邀邮箱' }).getAttribute('readonly'), '');
  const submit = page.getByRole('button', { name: '注册并加入团队' });
  await page.getByRole('textbox', { name: '姓名' }).fill('新成员');
  await page.getByLabel('设置密码').fill('short');
  await settlesTo(() => submit.isDisabled(), true);
  await page.getByLabel('设置密码').fill(PASSWORD);
  await session.shot('register-by-invitation-form');
  await submit.click();

  await inTeam(page, host.name);
  await session.shot('joined-by-code');
  assert.deepEqual(await bodies('/auth/register'), [
    {
      displayName: '新成员',
      email: 'new.member@example.com',
      password: PASSWORD,
      invitationToken: token,
    },
  ]);
  await settlesTo(() => session.localStorage(PENDING_KEY), null, 'the pending invitation forgotten');
  await settlesTo(() => sessionValue(page, 'ostrelin.handledInvitation'), token, 'the invitation marked as handled');
});

test('by a stored link, signed out: an existing user signs in and joins', async (t) => {
  const { host, member } = await seedTeams();
  const [known] = (
    await suite.standin.seed({ invitations: [{ organizationId: host.id, email: member.email.toUpperCase(), role: 'auditor' }] })
  ).invitations;
  const { token } = known;
  const session = await suite.open(t, { desktop: false, storage: pending(token), label: 'by-link' });
  const { page } = session;
  await page.getByRole('heading', { name: `加入「${host.name}」` }).waitFor();
  await page.getByText('审计员').waitFor();
  await page.getByLabel('账号密码').fill(member.password);
  await session.shot('join-as-existing-user');
  await page.getByRole('button', { name: '登录并加入团队' }).click();

  await inTeam(page, host.name);
  assert.deepEqual(await bodies('/auth/invitations/join'), [{ token, email: member.email.toUpperCase(), password: member.password }]);
  await settlesTo(() => session.localStorage(PENDING_KEY), null, 'the pending invitation forgotten');
});

test('signed in with a stored invitation: the dialog opens at once; closing keeps it; accepting reloads into the team', async (t) => {
  const teams = await seedTeams();
  const [invitation] = (await suite.standin.seed({ invitations: [{ organizationId: teams.host.id, email: teams.member.email }] }))
    .invitations;
  const session = await suite.open(t, {
    storage: { [TOKEN_KEY]: teams.member.token, ...pending(invitation.token) },
    label: 'accept-signed-in',
    answers: { check_desktop_can_leave: { value: null } },
  });
  const { page, bridge } = session;
  const dialog = page.getByRole('dialog', { name: '加入团队' });
  await dialog.getByRole('heading', { name: `加入「${teams.host.name}」` }).waitFor();
  await session.shot('dialog-open-at-start');
  await dialog.getByRole('button', { name: '关闭团队邀请' }).click();
  await dialog.waitFor({ state: 'detached' });
  assert.notEqual(await session.localStorage(PENDING_KEY), null, 'closing keeps the pending invitation');

  await page.reload();
  await dialog.getByRole('button', { name: '加入并进入团队' }).click();
  await inTeam(page, teams.host.name);
  await session.shot('accepted-in-new-team');
  assert.deepEqual(await bodies('/auth/invitations/accept'), [{ token: invitation.token }]);
  assert.equal(bridge.calls('check_desktop_can_leave').length, 1);
  await settlesTo(() => session.localStorage(PENDING_KEY), null, 'the pending invitation forgotten');
  await settlesTo(() => dialog.count(), 0, 'the invitation dialog closed');
});

test('signed in with a proven address and two invitations: the banner, the code form, then both by e-mail; accept by id', async (t) => {
  const teams = await seedTeams();
  const third = { id: `org-${randomBytes(4).toString('hex')}`, name: '南山团队' };
  await suite.standin.seed({ organizations: [third] });
  const ownerOfThird = (
    await suite.standin.seed({ users: [{ email: `boss.${third.id}@example.test`, password: PASSWORD, displayName: '南山主' }] })
  ).users[0];
  await suite.standin.seed({ memberships: [{ userId: ownerOfThird.id, organizationId: third.id, role: 'owner' }] });
  const [, second] = (
    await suite.standin.seed({
      invitations: [
        { organizationId: teams.host.id, email: teams.member.email, role: 'admin' },
        { organizationId: third.id, email: teams.member.email },
      ],
    })
  ).invitations;
  const session = await suite.open(t, {
    storage: { [TOKEN_KEY]: teams.member.token },
    label: 'two-invitations',
    answers: { check_desktop_can_leave: { value: null } },
  });
  const { page } = session;
  const banner = page.getByRole('button', { name: '你有 2 个待接受的团队邀请 · 查看' });
  await banner.click();
  const dialog = page.getByRole('dialog', { name: '加入团队' });
  await dialog.getByRole('textbox', { name: '邀请码' }).waitFor();
  await dialog.getByRole('button', { name: '通过邮箱查找邀请' }).click();
  const choices = dialog.locator('.found-invitation');
  await choices.nth(1).waitFor();
  assert.deepEqual(await choices.allTextContents(), [
    `${teams.host.name}管理员 · owner 测试 邀请你加入`,
    '南山团队成员 · 南山主 邀请你加入',
  ]);
  await session.shot('both-invitations-listed');
  await choices.nth(1).click();
  await dialog.getByRole('button', { name: '加入并进入团队' }).click();
  await inTeam(page, '南山团队');
  assert.deepEqual(await bodies('/auth/invitations/accept'), [{ invitationId: second.id }]);
});

const END_STATES = [
  {
    step: 'another-address',
    invitation: { email: 'someone.else@example.com' },
    texts: (member) => [`当前登录的是 ${member.email}，请切换为受邀邮箱 someone.else@example.com。`],
    button: '切换账号继续',
  },
  {
    step: 'expired',
    invitation: { email: null, expiresAt: '2020-01-01T00:00:00.000Z' },
    texts: () => ['邀请已过期，请联系管理员重新邀请。'],
  },
  { step: 'revoked', invitation: { email: null, state: 'revoked' }, texts: () => ['邀请已撤销，请联系管理员重新邀请。'] },
];

for (const { step, invitation, texts, button } of END_STATES) {
  test(`an end state shows only its text: ${step}`, async (t) => {
    const teams = await seedTeams();
    const [seeded] = (
      await suite.standin.seed({
        invitations: [{ organizationId: teams.host.id, ...invitation, email: invitation.email ?? teams.member.email }],
      })
    ).invitations;
    const session = await suite.open(t, {
      storage: { [TOKEN_KEY]: teams.member.token, ...pending(seeded.token) },
      label: step,
      answers: { check_desktop_can_leave: { value: null }, mcp_heartbeat: { value: null } },
    });
    const { page } = session;
    const dialog = page.getByRole('dialog', { name: '加入团队' });
    for (const text of texts(teams.member)) await dialog.getByText(text).waitFor();
    assert.equal(await dialog.locator('input').count(), 0, 'no form');
    const buttons = await dialog.locator('.invitation-flow button').allTextContents();
    assert.deepEqual(buttons, button ? [button, '取消'] : ['取消']);
    await session.shot(`end-state-${step}`);
  });
}

test('"切换账号继续" signs out and continues with the invitation; the invited user signs in and joins', async (t) => {
  const teams = await seedTeams();
  const invitee = (await seedOrganisation(suite.standin, { name: '东方团队', roles: ['auditor'] })).users.auditor;
  const [seeded] = (await suite.standin.seed({ invitations: [{ organizationId: teams.host.id, email: invitee.email }] })).invitations;
  const session = await suite.open(t, {
    storage: { [TOKEN_KEY]: teams.member.token, ...pending(seeded.token) },
    label: 'switch-account',
    answers: { check_desktop_can_leave: { value: null }, mcp_heartbeat: { value: null } },
  });
  const { page } = session;
  await page.getByRole('dialog', { name: '加入团队' }).getByRole('button', { name: '切换账号继续' }).click();
  await page.getByRole('button', { name: '登录并加入团队' }).waitFor();
  await settlesTo(() => session.localStorage(TOKEN_KEY), null, 'signed out');
  await page.getByLabel('账号密码').fill(invitee.password);
  await session.shot('continue-as-invited-address');
  await page.getByRole('button', { name: '登录并加入团队' }).click();
  await inTeam(page, teams.host.name);
});

test('an accepted invitation can be entered again: "进入团队" sends accept', async (t) => {
  const teams = await seedTeams();
  const [seeded] = (
    await suite.standin.seed({
      invitations: [{ organizationId: teams.host.id, email: teams.member.email, state: 'accepted', acceptedBy: teams.member.id }],
    })
  ).invitations;
  const session = await suite.open(t, {
    storage: { [TOKEN_KEY]: teams.member.token, ...pending(seeded.token) },
    label: 'accepted',
    answers: { check_desktop_can_leave: { value: null } },
  });
  const { page } = session;
  await page.getByRole('dialog', { name: '加入团队' }).getByRole('button', { name: '进入团队' }).click();
  await inTeam(page, teams.host.name);
  assert.deepEqual(await bodies('/auth/invitations/accept'), [{ token: seeded.token }]);
});

test('by e-mail: confirmed on the public page while the flow asks every 2.5 s; found invitations; register by id', async (t) => {
  const teams = await seedTeams();
  const third = (await seedOrganisation(suite.standin, { name: '南山团队', roles: ['owner'] })).organization;
  const [first] = (
    await suite.standin.seed({
      invitations: [
        { organizationId: teams.host.id, email: 'invited@example.com' },
        { organizationId: third.id, email: 'invited@example.com' },
      ],
    })
  ).invitations;
  const session = await sendVerification(t, ' Invited@Example.com ', 'by-email');
  const { page } = session;
  await page.getByText('验证邮件已发送。点击邮件中的验证按钮后，返回这里即可继续。').waitFor();
  assert.deepEqual(await bodies('/auth/email-verifications'), [{ email: 'Invited@Example.com' }]);
  const status = () => page.evaluate(() => window.__status);
  await eventually(async () => (await status()).answered >= 1, { what: 'the first status answer' });
  await session.clock.runFor(2_000);
  assert.equal((await status()).asked, 1, 'not asked again within 2 s');
  const waited = await advanceUntil(session, async () => (await status()).asked >= 2);
  assert.ok(waited <= 2_000, `asked again ${2_000 + waited} ms after the first`);
  await session.shot('waiting-for-verification');

  const link = (await suite.standin.waitForMail('invited@example.com', 'email-verification')).link;
  const publicPage = await suite.open(t, { desktop: false, navigate: false, label: 'verify-email-page' });
  await publicPage.goto(`/verify-email${link.slice(link.indexOf('#'))}`);
  await publicPage.page.getByRole('button', { name: '确认验证邮箱' }).click();
  await publicPage.page.getByRole('heading', { name: '邮箱验证成功' }).waitFor();
  await publicPage.shot('verify-email-confirmed');

  await advanceUntil(session, async () => (await page.getByText('邮箱已验证，可以继续加入团队。').count()) === 1);
  const choices = page.locator('.found-invitation');
  await choices.nth(1).waitFor();
  await session.shot('verified-invitations-found');
  await session.clock.resume();
  await choices.nth(0).click();
  await page.getByRole('textbox', { name: '姓名' }).fill('受邀者');
  await page.getByLabel('设置密码').fill(PASSWORD);
  // A link stored meanwhile is another invitation: joining without a token does not mark it handled.
  const other = 'o'.repeat(40);
  await page.evaluate(
    ([key, token]) => window.localStorage.setItem(key, JSON.stringify({ token, expires: Date.now() + 86_400_000 })),
    [PENDING_KEY, other],
  );
  await page.getByRole('button', { name: '注册并加入团队' }).click();
  await inTeam(page, teams.host.name);
  assert.equal(await sessionValue(page, 'ostrelin.handledInvitation'), null);

  const [register] = await bodies('/auth/register');
  assert.equal(typeof register.verificationToken, 'string');
  assert.deepEqual(
    { ...register, verificationToken: '…' },
    {
      displayName: '受邀者',
      email: 'invited@example.com',
      password: PASSWORD,
      invitationId: first.id,
      verificationToken: '…',
    },
  );
  await settlesTo(() => sessionValue(page, VERIFICATION_KEY), null, 'the verification forgotten once used');
});

test('by e-mail: a verification the service no longer knows stops the polling and is forgotten', async (t) => {
  await seedTeams();
  const session = await sendVerification(t, 'late@example.com', 'verification-gone');
  const { page } = session;
  assert.notEqual(await sessionValue(page, VERIFICATION_KEY), null);

  await suite.standin.data({ clockOffsetMs: 31 * 60 * 1000 }); // the link has run out at the service
  await advanceUntil(
    session,
    async () => (await page.getByRole('alert').filter({ hasText: '验证已失效，请重新发送验证邮件' }).count()) === 1,
  );
  await settlesTo(() => sessionValue(page, VERIFICATION_KEY), null, 'the unknown verification forgotten');
  await session.clock.runFor(10_000);
  assert.equal((await suite.standin.received(STATUS)).length, 2, 'no status asked after the 404');
  await session.shot('verification-gone');
});
