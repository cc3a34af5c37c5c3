// Signing in and out against the service stand-in: the workspace with its
// account totals (asked again every 15 s), sign-out clearing the agent
// identity before the service forgets the token, and the failures: a refused
// sign-out, an identity that cannot be read, a token the service refuses.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { TOKEN_KEY, seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);

const sentWith = (token) => (request) => request.headers.authorization === `Bearer ${token}`;
const totalsAsked = (requests, query) =>
  requests.filter((request) => request.method === 'GET' && request.path === '/api/v1/accounts' && request.query === query).length;

// Each test starts from an empty stand-in with an organisation of its own.
async function seedOwner() {
  await suite.started;
  await suite.standin.reset();
  return seedOrganisation(suite.standin, {
    roles: ['owner'],
    groups: [{ id: 'group-a', name: 'A 组' }],
    accounts: [
      { displayName: '店铺一号', groupId: 'group-a' },
      { displayName: '店铺二号' },
      { displayName: '店铺三号' },
      { displayName: '旧店铺', state: 'archived' },
    ],
  });
}

const navCount = (page, label) => page.getByRole('button', { name: label }).locator('.nav-count');

test('a seeded owner signs in to all accounts; both totals are shown and asked again 15 s later, also in the background', async (t) => {
  const { organization, users } = await seedOwner();
  const owner = users.owner;
  const session = await suite.open(t, { clock: true, desktop: false, label: 'owner-sign-in' });
  const { page } = session;

  await page.getByRole('textbox', { name: '邮箱' }).fill(owner.email);
  await page.getByLabel('密码', { exact: true }).fill(owner.password);
  await session.shot('sign-in-form-filled');
  await page.getByRole('form', { name: '登录 Ostrelin' }).getByRole('button', { name: '登录' }).click();
  await page.getByRole('heading', { name: '全部账号' }).waitFor();
  await navCount(page, '浏览器账号').filter({ hasText: '3' }).waitFor();
  await navCount(page, '未分组').filter({ hasText: '2' }).waitFor();
  await session.shot('all-accounts-with-totals');

  const token = await session.localStorage(TOKEN_KEY);
  const mine = (requests) => requests.filter(sentWith(token));
  const first = mine(await suite.standin.received());
  assert.deepEqual([totalsAsked(first, 'limit=1'), totalsAsked(first, 'limit=1&ungrouped=true')], [1, 1]);

  await suite.standin.seed({ accounts: [{ organizationId: organization.id, displayName: '店铺四号' }] });
  await session.clock.runFor(15_000);
  await suite.standin.waitForReceived(
    (requests) => totalsAsked(mine(requests), 'limit=1') === 2 && totalsAsked(mine(requests), 'limit=1&ungrouped=true') === 2,
    'both totals asked again',
  );
  await navCount(page, '浏览器账号').filter({ hasText: '4' }).waitFor();
  await navCount(page, '未分组').filter({ hasText: '3' }).waitFor();

  // Also while the window is in the background.
  await page.evaluate(() => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await session.clock.runFor(15_000);
  await suite.standin.waitForReceived(
    (requests) => totalsAsked(mine(requests), 'limit=1') === 3 && totalsAsked(mine(requests), 'limit=1&ungrouped=true') === 3,
    'both totals asked while hidden',
  );
});

test('sign-out clears the agent identity before the service forgets the token', async (t) => {
  const { users } = await seedOwner();
  const owner = users.owner;
  const session = await suite.open(t, {
    route: '/accounts',
    storage: signedInAs(owner),
    answers: { check_desktop_can_leave: { value: null }, mcp_heartbeat: { hold: true } },
    label: 'sign-out',
  });
  const { page, bridge } = session;
  await page.getByRole('heading', { name: '全部账号' }).waitFor();
  await page.getByRole('button', { name: '打开个人菜单' }).click();
  await page.getByRole('menuitem', { name: '退出登录' }).click();

  // The workspace's own heartbeats (the signed-in identity) go first; the one
  // sign-out sends carries null.
  let heartbeat = await bridge.held('mcp_heartbeat');
  while (heartbeat.args.identity !== null) {
    heartbeat.release({ value: null });
    heartbeat = await bridge.held('mcp_heartbeat');
  }
  const logouts = async () => (await suite.standin.received('/api/v1/auth/logout')).filter(sentWith(owner.token));
  assert.equal((await logouts()).length, 0, 'no sign-out request before the identity is cleared');
  heartbeat.release({ value: null });

  await page.getByRole('heading', { name: '登录 Ostrelin' }).waitFor();
  await session.shot('signed-out-sign-in-page');
  assert.deepEqual(
    (await logouts()).map((request) => request.method),
    ['POST'],
  );
  await settlesTo(() => session.localStorage(TOKEN_KEY), null, 'the token forgotten');
  assert.equal((await suite.standin.service('GET', '/api/v1/auth/me', { token: owner.token })).status, 401);
});

test('a refused sign-out keeps the token and says why', async (t) => {
  const { users } = await seedOwner();
  const owner = users.owner;
  await suite.standin.queue('POST', '/api/v1/auth/logout', { status: 503, json: { message: '服务维护中，请稍后再试' } });
  const session = await suite.open(t, {
    route: '/accounts',
    storage: signedInAs(owner),
    answers: { check_desktop_can_leave: { value: null }, mcp_heartbeat: { value: null } },
    label: 'sign-out-refused',
  });
  const { page } = session;
  await page.getByRole('heading', { name: '全部账号' }).waitFor();
  await page.getByRole('button', { name: '打开个人菜单' }).click();
  await page.getByRole('menuitem', { name: '退出登录' }).click();

  const dialog = page.getByRole('alertdialog', { name: '暂时无法离开' });
  await dialog.waitFor();
  assert.match(await dialog.textContent(), /服务维护中，请稍后再试/);
  await session.shot('sign-out-refused-dialog');
  await dialog.getByRole('button', { name: '知道了' }).click();
  assert.equal(await session.localStorage(TOKEN_KEY), owner.token);
  await page.getByRole('heading', { name: '全部账号' }).waitFor();
  assert.equal((await suite.standin.service('GET', '/api/v1/auth/me', { token: owner.token })).status, 200);
});

const IDENTITY_FAILURE = [
  { choice: '重试', then: '全部账号', token: 'kept', step: 'identity-failed-then-retried' },
  { choice: '返回登录', then: '登录 Ostrelin', token: 'removed', step: 'identity-failed-back-to-sign-in' },
];

for (const { choice, then, token, step } of IDENTITY_FAILURE) {
  test(`an identity that cannot be read offers "重试" and "返回登录": ${choice}`, async (t) => {
    const { users } = await seedOwner();
    const owner = users.owner;
    await suite.standin.queue('GET', '/api/v1/auth/me', { status: 500, json: { message: '身份服务暂时不可用' } });
    const session = await suite.open(t, {
      route: '/accounts',
      storage: signedInAs(owner),
      answers: { check_desktop_can_leave: { value: null }, mcp_heartbeat: { value: null } },
      label: step,
    });
    const { page, bridge } = session;
    await page.getByRole('alert').filter({ hasText: '身份服务暂时不可用' }).waitFor();
    await page.getByRole('button', { name: '重试' }).waitFor();
    await page.getByRole('button', { name: '返回登录' }).waitFor();
    await session.shot(`${step}-loading-screen`);

    await page.getByRole('button', { name: choice }).click();
    await page.getByRole('heading', { name: then }).waitFor();
    await session.shot(step);
    await settlesTo(() => session.localStorage(TOKEN_KEY), token === 'kept' ? owner.token : null, `the token ${token}`);
    // A kept token signs nobody out: no heartbeat clears the identity.
    const cleared = () =>
      bridge
        .calls('mcp_heartbeat')
        .map((call) => call.args)
        .filter((args) => args.identity === null);
    await settlesTo(cleared, token === 'kept' ? [] : [{ identity: null }], 'the identity cleared only with the token');
  });
}

test('a token the service refuses returns to sign-in', async (t) => {
  const { users } = await seedOwner();
  const owner = users.owner;
  const session = await suite.open(t, { route: '/accounts', storage: signedInAs(owner), clock: true, label: 'token-refused' });
  const { page } = session;
  await page.getByRole('heading', { name: '全部账号' }).waitFor();

  // The session ends elsewhere; the next totals request meets a 401.
  assert.equal((await suite.standin.service('POST', '/api/v1/auth/logout', { token: owner.token })).status, 204);
  await session.clock.runFor(15_000);
  await page.getByRole('heading', { name: '登录 Ostrelin' }).waitFor();
  await session.shot('token-refused-sign-in-page');
  await settlesTo(() => session.localStorage(TOKEN_KEY), null, 'the refused token forgotten');
});
