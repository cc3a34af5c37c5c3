// Account browsers started and stopped through the real shell: the fixture
// page's start and stop mutations with every browser command handed to
// ostrelin-harness (under Xvfb, Debian's Chromium, the test extension), the
// stand-in with the build's demo certificate as the service both sides talk to.
import assert from 'node:assert/strict';
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { pageSuite } from '../harness/suite.mjs';
import { eventually, settlesTo } from '../harness/wait.mjs';
import { Upstreams } from '../harness/upstreams.mjs';
import {
  accountRecord,
  browserRunsWith,
  commandNames,
  openRuntimePage,
  organisation,
  runAccount,
  serviceLines,
  shellFolders,
  startShell,
} from './account-road.mjs';

const suite = pageSuite(import.meta.url, { demoService: true });

let upstreams;
let relay;
let folder;

before(async () => {
  await suite.started;
  upstreams = await Upstreams.start();
  folder = mkdtempSync(path.join(tmpdir(), 'ostrelin-pages-accounts-'));
  const trust = path.join(folder, 'trust.pem');
  writeFileSync(trust, readFileSync(upstreams.trust, 'utf8') + readFileSync(suite.standin.caFile, 'utf8'));
  relay = await startShell({ SSL_CERT_FILE: trust, OSTRELIN_TEST_CHECK_PORT: String(upstreams.checkPort) });
});

after(async () => {
  await relay?.stop();
  await upstreams?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const ordered = (lines, wanted) => wanted.map((line) => lines.indexOf(line));

test('a direct account: lease, restore, launch, running; the stop commits revision + 1 and releases; the next start restores it', async (t) => {
  const {
    owner,
    accounts: [account],
  } = await organisation(suite.standin, { accounts: [{ platform: ' tiktok' }] });
  const session = await openRuntimePage(suite, t, relay, owner, 'direct-account');
  const { page, bridge } = session;
  const folders = shellFolders(relay);
  const leases = `/api/v1/accounts/${account.id}/leases`;

  assert.deepEqual(await runAccount(page, '启动', account), { ok: { account, options: {} } });
  const lease = JSON.parse(await page.getByTestId('leases').textContent())[account.id];
  const lines = await serviceLines(suite.standin);
  const positions = ordered(lines, [
    `POST ${leases}`,
    `POST ${leases}/${lease.leaseId}/heartbeat`,
    'GET /api/v1/platform-catalog',
    'GET /api/v1/browser-extensions',
    `POST ${leases}/${lease.leaseId}/running`,
  ]);
  assert.ok(
    positions.every((position, index) => position >= 0 && (index === 0 || position > positions[index - 1])),
    lines.join('\n'),
  );
  assert.deepEqual(commandNames(bridge), [
    'restore_account_user_data',
    'configure_media_session',
    'prepare_browser_extensions',
    'prepare_automation_session',
    'start_account',
  ]);
  const [
    {
      args: { request },
    },
  ] = bridge.calls('start_account');
  const profile = path.join(folders.appData, 'accounts', account.id, 'user-data');
  assert.equal(request.userDataPath, profile);
  assert.equal(request.cachePath, path.join(folders.appData, 'accounts', account.id, 'cache'));
  assert.equal(request.downloadPath, path.join(folders.download, 'Ostrelin', account.id));
  assert.equal(request.startupUrl, 'https://www.tiktok.com/');
  assert.equal(request.fingerprintSeed, null);
  assert.match(request.automationBootstrapUrl, /^chrome-extension:\/\/[a-p]{32}\/bootstrap\.html#.+/);
  assert.ok(browserRunsWith(profile), 'Chromium runs with the account profile');
  await session.shot('direct-account-running');

  assert.deepEqual(await runAccount(page, '停止', account), { ok: account.id });
  await eventually(() => (browserRunsWith(profile) ? null : true), { what: 'the end of Chromium', timeoutMs: 20000 });
  const [commit] = bridge.calls('commit_account_user_data');
  assert.equal(commit.args.browserVersion, 'system-adapter');
  assert.equal(commit.args.baseRevision, 0);
  const after = await accountRecord(suite.standin, owner, account.id);
  assert.equal(after.currentUserDataRevision, 1);
  assert.equal(after.state, 'available');
  const [release] = (await suite.standin.received(`${leases}/${lease.leaseId}`)).filter((r) => r.method === 'DELETE');
  assert.equal(JSON.parse(release.body).reason, 'stopped');
  await settlesTo(() => page.getByTestId('leases').textContent(), '{}', 'no lease kept');

  assert.deepEqual(await runAccount(page, '启动', account), { ok: { account, options: {} } });
  assert.equal(bridge.calls('restore_account_user_data').at(-1).args.grantedRevision, 1);
  assert.deepEqual(await runAccount(page, '停止', account), { ok: account.id });
  await session.shot('direct-account-stopped-twice');
});

test('an agent start pairs the test extension: prepared before the restore, waited for after the launch', async (t) => {
  const {
    owner,
    accounts: [account],
  } = await organisation(suite.standin);
  const session = await openRuntimePage(suite, t, relay, owner, 'agent-start');
  const { page, bridge } = session;
  assert.deepEqual(await runAccount(page, '启动', account, { agentMode: true, headless: true }), {
    ok: { account, options: { agentMode: true, headless: true } },
  });
  assert.deepEqual(commandNames(bridge), [
    'prepare_automation_session',
    'restore_account_user_data',
    'configure_media_session',
    'prepare_browser_extensions',
    'start_account',
    'wait_automation_session',
  ]);
  assert.equal(bridge.calls('start_account')[0].args.request.headless, true);
  assert.deepEqual(await runAccount(page, '停止', account), { ok: account.id });
  await session.shot('agent-start-stopped');
});

test('a proxied account starts through tinyproxy; a wrong proxy password fails the local test before any lease', async (t) => {
  const { owner, accounts } = await organisation(suite.standin, {
    proxies: [
      { id: 'proxy-good', ...upstreams.proxy('http') },
      { id: 'proxy-wrong', ...upstreams.proxy('http', { password: 'wrong-password' }) },
    ],
    accounts: [
      { displayName: '代理好', networkProfileId: 'proxy-good' },
      { displayName: '代理坏', networkProfileId: 'proxy-wrong' },
    ],
  });
  const good = accounts.find((entry) => entry.networkProfileId === 'proxy-good');
  const wrong = accounts.find((entry) => entry.networkProfileId === 'proxy-wrong');
  const session = await openRuntimePage(suite, t, relay, owner, 'proxied-account');
  const { page, bridge } = session;

  assert.deepEqual(await runAccount(page, '启动', good), { ok: { account: good, options: {} } });
  const [
    {
      args: { request },
    },
  ] = bridge.calls('start_account');
  assert.deepEqual(request.connection, {
    mode: 'proxy',
    profile_id: 'proxy-good',
    revision: 1,
    proxy_type: 'http',
    host: '127.0.0.1',
    port: upstreams.http,
    username: upstreams.user,
    password: upstreams.password,
  });
  await session.shot('proxied-account-running');
  assert.deepEqual(await runAccount(page, '停止', good), { ok: good.id });

  const failed = await runAccount(page, '启动', wrong);
  assert.deepEqual(failed, { error: '本机无法通过代理建立连接，请检查代理服务、地址、端口和认证信息' });
  const lines = await serviceLines(suite.standin);
  assert.ok(!lines.some((line) => line.startsWith(`POST /api/v1/accounts/${wrong.id}/leases`)), lines.join('\n'));
  assert.equal((await accountRecord(suite.standin, owner, wrong.id)).state, 'available');
  await session.shot('proxied-account-wrong-password');
});

test("a browser that exits at once: the shell's message, the browser entry stopped, the lease released as start_failed and forgotten", async (t) => {
  const script = path.join(folder, 'exits-at-once');
  writeFileSync(script, '#!/bin/sh\nexit 3\n');
  chmodSync(script, 0o755);
  const exiting = await startShell({ OSTRELIN_BROWSER_PATH: script });
  t.after(() => exiting.stop());
  const {
    owner,
    accounts: [account],
  } = await organisation(suite.standin);
  const session = await openRuntimePage(suite, t, exiting, owner, 'browser-exits');
  const { page, bridge } = session;

  const failed = await runAccount(page, '启动', account);
  assert.deepEqual(failed, { error: 'failed to launch browser: browser exited immediately with exit status: 3' });
  const names = commandNames(bridge);
  assert.deepEqual(names.slice(names.indexOf('start_account')), [
    'start_account',
    'clear_media_session',
    'clear_media_session',
    'stop_account',
  ]);
  const releases = (await suite.standin.received()).filter((request) => request.method === 'DELETE');
  assert.deepEqual(
    releases.map((request) => JSON.parse(request.body).reason),
    ['start_failed'],
  );
  await settlesTo(() => page.getByTestId('leases').textContent(), '{}', 'no lease kept');
  assert.equal((await accountRecord(suite.standin, owner, account.id)).state, 'available');
  await session.shot('browser-exits-start-failed');
});
