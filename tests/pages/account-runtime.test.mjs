// Account browsers under a service lease, with the fake bridge for the shell
// and the stand-in's lease semantics: the keeper of the signed-in workspace
// settles a browser that has exited; a start and a stop through the
// mutations (fixture page) keep the stand-in's account state in step; a lease
// whose fencing token a page cannot hold exactly stops the start before any
// shell command; a browser the shell closed because its lease could not be
// renewed is named on the account list.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
const LEASES_KEY = 'ostrelin.localLeases';
const DEVICE_KEY = 'ostrelin.deviceId';
const FOLDERS = { appData: '/home/pages/.local/share/com.ostrelin.desktop', download: '/home/pages/Downloads' };

async function organisationWithAccount() {
  await suite.standin.reset();
  const accountId = randomUUID();
  const { organization, users } = await seedOrganisation(suite.standin, {
    accounts: [{ id: accountId, displayName: '店铺一号', platform: 'TikTok', currentUserDataRevision: 2 }],
  });
  await suite.standin.data({
    platformCatalog: { [organization.id]: [{ name: 'TikTok', icon: '', url: 'https://www.tiktok.com/', recommended: true, aliases: [] }] },
  });
  return { organization, owner: users.owner, accountId };
}

/** A fresh organisation's account leased to a new device at the stand-in. */
async function leasedAccount() {
  const { owner, accountId } = await organisationWithAccount();
  const deviceId = randomUUID();
  const acquired = await suite.standin.service('POST', `/api/v1/accounts/${accountId}/leases`, {
    token: owner.token,
    body: { deviceId, requestId: randomUUID() },
  });
  return { owner, accountId, deviceId, lease: await acquired.json() };
}

const accountState = async (owner, accountId) =>
  (await (await suite.standin.service('GET', `/api/v1/accounts/${accountId}`, { token: owner.token })).json()).state;

const snapshotOf = (lease, status) => ({
  accountId: lease.accountId,
  status,
  leaseId: lease.leaseId,
  sessionId: lease.sessionId,
  fencingToken: lease.fencingToken,
});

function scriptRoad(bridge, runtimes) {
  bridge
    .answerPaths(FOLDERS)
    .answer('get_local_runtime_state', { value: runtimes })
    .answer('restore_account_user_data', { value: null })
    .answer('configure_media_session', { value: null })
    .answer('prepare_browser_extensions', { value: [] })
    .answer('prepare_automation_session', { value: 'nonce-7' })
    .answer('clear_media_session', { value: null })
    .answer('commit_account_user_data', { value: 3 })
    .answer('renew_account_lease', { value: null });
}

/** Types a direct account of `platform` into the fixture's account field; answers the record. */
async function enterDirectAccount(page, accountId, platform) {
  const account = {
    id: accountId,
    platform,
    environmentOs: 'windows',
    fingerprintConfig: { schemaVersion: 1 },
    fingerprintDigest: 'f'.repeat(64),
    connectionMode: 'direct',
    networkProfileId: null,
  };
  await page.getByRole('textbox', { name: '账号' }).fill(JSON.stringify(account));
  return account;
}

const outcomeOf = async (page, testId = 'outcome') => {
  await page.waitForFunction((id) => !['', 'running'].includes(document.querySelector(`[data-testid=${id}]`)?.textContent ?? ''), testId, {
    timeout: 30000,
  });
  return JSON.parse(await page.getByTestId(testId).textContent());
};

test('the workspace keeper commits and releases the lease of a browser that has exited', async (t) => {
  const { owner, accountId, deviceId, lease } = await leasedAccount();
  assert.equal(await accountState(owner, accountId), 'in_use');

  const session = await suite.open(t, {
    navigate: false,
    label: 'keeper',
    storage: { ...signedInAs(owner), [DEVICE_KEY]: deviceId, [LEASES_KEY]: JSON.stringify({ [accountId]: lease }) },
  });
  const { page, bridge } = session;
  scriptRoad(bridge, [snapshotOf(lease, 'exited')]);
  bridge.answer('stop_account', { value: snapshotOf(lease, 'stopped') });
  await session.goto('/accounts');

  await bridge.waitForCalls('commit_account_user_data');
  await page.waitForFunction((key) => window.localStorage.getItem(key) === '{}', LEASES_KEY);
  const [commit] = bridge.calls('commit_account_user_data');
  assert.deepEqual(commit.args.lease, { leaseId: lease.leaseId, sessionId: lease.sessionId, deviceId, fencingToken: lease.fencingToken });
  assert.equal(commit.args.userDataPath, `${FOLDERS.appData}/accounts/${accountId}/user-data`);
  assert.deepEqual(
    bridge.calls('stop_account').map((call) => call.args.lease?.leaseId),
    [lease.leaseId],
  );
  const leasePaths = (await suite.standin.received())
    .filter((request) => request.path.includes('/leases'))
    .map((request) => `${request.method} ${request.path.split('/leases')[1] || '/'}`);
  assert.deepEqual(leasePaths, ['POST /', 'POST /resume', `POST /${lease.leaseId}/heartbeat`, `DELETE /${lease.leaseId}`]);
  assert.equal(await accountState(owner, accountId), 'available');
  // Settled once: later passes leave the exited browser alone.
  await bridge.waitForCalls('get_local_runtime_state', bridge.calls('get_local_runtime_state').length + 2);
  assert.equal(bridge.calls('commit_account_user_data').length, 1);
  await session.shot('keeper-settled-exited-browser');
});

test('a start and two stop clicks through the mutations: pending while they run, one resume and one release', async (t) => {
  const { owner, accountId } = await organisationWithAccount();
  const session = await suite.open(t, { fixture: 'account-runtime', storage: signedInAs(owner) });
  const { page, bridge } = session;
  scriptRoad(bridge, []);
  bridge.answer('start_account', { hold: true });
  bridge.answer('stop_account', { hold: true });
  const account = await enterDirectAccount(page, accountId, 'tiktok ');

  await page.getByRole('button', { name: '启动', exact: true }).click();
  const launch = await bridge.held('start_account');
  await settlesTo(async () => JSON.parse(await page.getByTestId('pending').textContent()), [accountId], 'the account shown as starting');
  assert.equal(launch.args.request.startupUrl, 'https://www.tiktok.com/');
  assert.equal(launch.args.request.userDataPath, `${FOLDERS.appData}/accounts/${accountId}/user-data`);
  assert.equal(launch.args.request.downloadPath, `${FOLDERS.download}/Ostrelin/${accountId}`);
  assert.match(launch.args.request.automationBootstrapUrl, /^chrome-extension:\/\/[a-p]{32}\/bootstrap\.html#nonce-7$/);
  await session.shot('start-pending');
  launch.release({ value: { ...launch.args.request.lease, accountId, status: 'running' } });
  assert.deepEqual(await outcomeOf(page), { ok: { account, options: {} } });
  const stored = JSON.parse(await page.getByTestId('leases').textContent())[accountId];
  assert.equal(stored.state, 'running');
  assert.equal(await accountState(owner, accountId), 'in_use');

  await page.getByRole('button', { name: '停止', exact: true }).click();
  await page.getByRole('button', { name: '停止', exact: true }).click();
  const stop = await bridge.held('stop_account');
  await settlesTo(async () => JSON.parse(await page.getByTestId('stopping').textContent()), [accountId], 'the account shown as stopping');
  await session.shot('stop-in-progress');
  stop.release({ value: { ...stop.args.lease, accountId, status: 'stopped' } });
  assert.deepEqual(await outcomeOf(page), { ok: accountId });
  await page.waitForFunction(() => document.querySelector('[data-testid=pending]')?.textContent === '[]');
  const received = (await suite.standin.received()).map((request) => `${request.method} ${request.path}`);
  assert.equal(received.filter((line) => line.endsWith('/leases/resume')).length, 1);
  assert.equal(received.filter((line) => line.startsWith('DELETE')).length, 1);
  await settlesTo(() => page.getByTestId('leases').textContent(), '{}', 'no lease kept');
  assert.equal(await accountState(owner, accountId), 'available');
  await session.shot('stopped-and-released');
});

test('a start whose time runs out during the launch fails only once the browser that came up is stopped and the lease given back', async (t) => {
  const { owner, accountId } = await organisationWithAccount();
  const session = await suite.open(t, { fixture: 'account-runtime', storage: signedInAs(owner), clock: true });
  const { page, bridge, clock } = session;
  scriptRoad(bridge, []);
  bridge.answer('start_account', { hold: true });
  bridge.answer('stop_account', { hold: true });
  await enterDirectAccount(page, accountId, 'TikTok');
  await page.getByRole('button', { name: '启动', exact: true }).click();
  const launch = await bridge.held('start_account');
  // The page's time stands still but for the start's minute.
  await session.pauseClock();
  await clock.runFor(60_000);
  const pendingNow = async () => JSON.parse(await page.getByTestId('pending').textContent());
  assert.deepEqual(await pendingNow(), [accountId]);
  assert.equal(await page.getByTestId('outcome').textContent(), 'running');

  // The browser comes up after the limit: it is stopped before anything is told.
  launch.release({ value: { ...launch.args.request.lease, accountId, status: 'running' } });
  const stop = await bridge.held('stop_account');
  assert.equal(stop.args.lease.leaseId, launch.args.request.lease.leaseId);
  assert.equal(await page.getByTestId('outcome').textContent(), 'running');
  assert.deepEqual(await pendingNow(), [accountId]);
  stop.release({ value: { ...stop.args.lease, accountId, status: 'stopped' } });

  assert.deepEqual(await outcomeOf(page), { error: 'The start took too long.' });
  const received = (await suite.standin.received()).filter((request) => request.path.includes('/leases'));
  const released = received.filter((request) => request.method === 'DELETE');
  assert.deepEqual(
    released.map((request) => JSON.parse(request.body).reason),
    ['start_failed'],
  );
  assert.equal(await page.getByTestId('leases').textContent(), '{}');
  assert.equal(await accountState(owner, accountId), 'available');
  // Nothing of the start follows: no running report, no second launch.
  assert.equal(received.filter((request) => request.path.endsWith('/running')).length, 0);
  assert.equal(bridge.calls('start_account').length, 1);
  await session.shot('start-out-of-time-undone');
});

test('a lease whose fencing token is beyond 2^53 fails the start before any shell command and is not stored', async (t) => {
  const { owner, accountId } = await organisationWithAccount();
  await suite.standin.data({ nextFencingTokens: { [accountId]: '9007199254740993' } });
  const session = await suite.open(t, { fixture: 'account-runtime', storage: signedInAs(owner) });
  const { page, bridge } = session;
  scriptRoad(bridge, []);
  await page.getByRole('textbox', { name: '账号' }).fill(
    JSON.stringify({
      id: accountId,
      platform: 'x',
      environmentOs: 'macos',
      fingerprintConfig: {},
      fingerprintDigest: 'f'.repeat(64),
      connectionMode: 'direct',
    }),
  );
  await page.getByRole('button', { name: '启动', exact: true }).click();
  assert.deepEqual(await outcomeOf(page), { error: '服务返回的租约令牌超出本机可处理的范围，无法启动浏览器' });
  const [acquire] = await suite.standin.received(`/api/v1/accounts/${accountId}/leases`);
  assert.equal(acquire.answer.status, 200);
  const commands = bridge.invocations
    .map((call) => call.name)
    .filter((name) => !name.startsWith('plugin:') && name !== 'get_local_runtime_state');
  assert.deepEqual(commands, []);
  assert.equal(await session.localStorage(LEASES_KEY), null);
  await session.shot('fencing-token-refused');
});

/**
 * A page (clock installed, not yet navigated) of a device that holds a fresh
 * account's lease and runs its browser; `options` go to the page.
 */
async function openWithRunningBrowser(t, options) {
  const { owner, accountId, deviceId, lease } = await leasedAccount();
  const session = await suite.open(t, {
    navigate: false,
    clock: true,
    storage: { ...signedInAs(owner), [DEVICE_KEY]: deviceId, [LEASES_KEY]: JSON.stringify({ [accountId]: lease }) },
    ...options,
  });
  scriptRoad(session.bridge, [snapshotOf(lease, 'running')]);
  return { accountId, lease, session };
}

test('a browser the shell closed because its lease could not be renewed: the account list says so until the message is closed, and offers no stop for the lease no browser uses', async (t) => {
  const { lease, session } = await openWithRunningBrowser(t, { label: 'lease-lapsed' });
  const { page, bridge, clock } = session;
  // The service is out of reach for the lease: no heartbeat gets through.
  await page.route(/\/leases\//, (route) => route.abort('connectionrefused'));
  await session.goto('/accounts');
  await page.getByRole('button', { name: '店铺一号', exact: true }).waitFor();
  const row = page.getByRole('row', { name: /店铺一号/ });
  await row.getByRole('button', { name: '停止', exact: true }).waitFor();
  await bridge.waitForCalls('get_local_runtime_state', 2);

  // The shell's lease time passes without a renewal, and the shell closes the browser.
  await clock.runFor(61_000);
  bridge.answer('get_local_runtime_state', { value: [snapshotOf(lease, 'exited')] });
  const message = page.getByRole('alert').filter({ hasText: '租约无法续期，浏览器已被关闭' });
  const seen = bridge.calls('get_local_runtime_state').length;
  await clock.runFor(1_000);
  await bridge.waitForCalls('get_local_runtime_state', seen + 1);
  await clock.runFor(1_000);
  await message.waitFor();
  assert.equal(await message.locator('.alert-subject').textContent(), '店铺一号');
  assert.equal(bridge.calls('renew_account_lease').length, 0);
  // The lease stays stored while its stop flow waits for the service, but nothing runs to stop.
  const inUse = row.getByRole('button', { name: '使用中', exact: true });
  await settlesTo(() => inUse.count(), 1, 'the row in use, with nothing of this device to stop');
  assert.equal(await inUse.isDisabled(), true);
  assert.notEqual(await session.localStorage(LEASES_KEY), '{}');
  await session.shot('lease-lapsed-message');

  await message.getByRole('button', { name: '关闭提示' }).click();
  await message.waitFor({ state: 'detached' });
  await clock.runFor(16_000);
  assert.equal(await inUse.isDisabled(), true);
  assert.equal(await row.getByRole('button', { name: '停止', exact: true }).count(), 0);
});

test('a start that runs out of time with the service gone after a list read showed it in use here: once its failure is told the row is available and startable, and the settling of its stopped browser leaves it so', async (t) => {
  const { owner, accountId } = await organisationWithAccount();
  const session = await suite.open(t, {
    navigate: false,
    clock: true,
    viewport: { width: 1100, height: 720 },
    label: 'start-limit-row',
    storage: signedInAs(owner),
  });
  const { page, bridge, clock } = session;
  scriptRoad(bridge, []);
  bridge.answer('start_account', { hold: true });
  await session.goto('/accounts');
  const row = page.getByRole('row', { name: /店铺一号/ });
  await row.getByRole('button', { name: '本地启动' }).click();

  // The lease is taken, and the list's next read, while the service still answers, shows the account in use here.
  const launch = await bridge.held('start_account');
  const state = row.locator('.status-pill');
  for (let second = 0; second < 30 && (await state.textContent()) !== '使用中'; second++) await clock.runFor(1_000);
  assert.equal(await state.textContent(), '使用中');

  // The browser comes up; from then on the service answers nothing.
  const resumes = [];
  await page.route(/\/api\/v1\//, (route) => {
    if (route.request().url().includes('/leases/resume')) resumes.push(route.request().url());
  });
  const running = { ...launch.args.request.lease, accountId, status: 'running' };
  bridge.answer('get_local_runtime_state', { value: [running] });
  bridge.answer('stop_account', { value: { ...running, status: 'stopped' } });
  launch.release({ value: running });
  await row.getByRole('button', { name: '处理中' }).waitFor();

  // The start's minute passes: the browser is stopped (the shell keeps it as
  // "stopped"), the release waits its short while, and the failure is told.
  await session.pauseClock();
  await clock.runFor(60_000);
  await bridge.waitForCalls('stop_account', 1);
  bridge.answer('get_local_runtime_state', { value: [{ ...running, status: 'stopped' }] });
  await clock.runFor(5_000);
  await page.getByRole('alert').filter({ hasText: '店铺一号' }).waitFor();
  await row.getByRole('button', { name: '本地启动' }).waitFor();
  // The row is what it was before the press, though the lease the start could not give back is kept.
  assert.equal(await state.textContent(), '可用');
  assert.equal(await row.locator('.account-occupancy').textContent(), '未占用');
  assert.notEqual(await session.localStorage(LEASES_KEY), '{}');
  await session.shot('start-limit-row-failed');

  // The keeper settles the stopped browser (its resume unanswered): the row stays startable.
  for (let second = 0; second < 20 && resumes.length === 0; second++) await clock.runFor(1_000);
  assert.ok(resumes.length > 0, 'the keeper settles the stopped browser');
  await settlesTo(() => row.getByRole('button', { name: '本地启动' }).isEnabled(), true, 'the row startable while the keeper settles');
  await clock.runFor(30_000);
  assert.equal(await row.getByRole('button', { name: '本地启动' }).isEnabled(), true);
  await session.shot('start-limit-row-stays-startable');
});

test("with the service silent, the lease message and the list's failed refresh stack above the table at 1100×720, its header in view", async (t) => {
  const { lease, session } = await openWithRunningBrowser(t, { label: 'messages-stacked', viewport: { width: 1100, height: 720 } });
  const { page, bridge, clock } = session;
  await session.goto('/accounts');
  await page.getByRole('button', { name: '店铺一号', exact: true }).waitFor();
  await bridge.waitForCalls('get_local_runtime_state', 2);
  // From now on the service answers nothing: the shell closes the browser for its lease, and the list's refresh fails.
  await page.route(/\/api\/v1\//, (route) => route.abort('connectionrefused'));
  await clock.runFor(61_000);
  bridge.answer('get_local_runtime_state', { value: [snapshotOf(lease, 'exited')] });
  await clock.runFor(2_000);
  const lapse = page.getByRole('alert').filter({ hasText: '租约无法续期，浏览器已被关闭' });
  const refresh = page.getByRole('alert').filter({ hasText: '操作失败，请重试' });
  await lapse.waitFor();
  for (let second = 0; second < 60 && !(await refresh.isVisible()); second++) await clock.runFor(1_000);
  await refresh.waitFor();
  await session.shot('messages-stacked');

  const [one, two] = [await lapse.boundingBox(), await refresh.boundingBox()];
  const apart = one.y + one.height <= two.y || two.y + two.height <= one.y || one.x + one.width <= two.x || two.x + two.width <= one.x;
  assert.ok(apart, `the messages overlap: ${JSON.stringify([one, two])}`);
  // Every header cell shown at this width is what the pointer finds at its middle.
  const covered = await page.locator('.account-table thead th').evaluateAll((cells) =>
    cells
      .filter((cell) => {
        const box = cell.getBoundingClientRect();
        if (box.width === 0) return false;
        const found = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        return !cell.contains(found);
      })
      .map((cell) => cell.textContent),
  );
  assert.deepEqual(covered, []);
  // The whole text of each message is there to read, in its title at least.
  assert.equal(await lapse.locator('.alert-subject').textContent(), '店铺一号');
});
