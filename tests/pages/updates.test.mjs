// Updates in the desktop window (fake bridge) against the stand-in's release
// catalogue: when the automatic checks come, how reminders hold back the
// banner, the automatic download with its progress, the installation's
// refusals, the about view's actions, and the release history.
import assert from 'node:assert/strict';
import { beforeEach, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { eventually, settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
const PLATFORM = 'linux-x64';
const INFO = { version: '0.1.24', platform: PLATFORM, osVersion: '12', browserRuntimeVersion: '', autoUpdateSupported: true };
const CHECK = '/api/v1/desktop-updates/check';
const REMINDER_KEY = 'ostrelin.update.reminder';
const AUTO_DOWNLOAD_KEY = 'ostrelin.update.autoDownload';
const MINUTE = 60_000;
const HOUR = 60 * MINUTE;

const release = (id, version, fields = {}) => ({
  id,
  version,
  title: `版本 ${version} 的改进`,
  releaseNotes: `v${version} 的说明`,
  reminderLevel: 'normal',
  updaterSize: 3_145_728,
  state: 'published',
  publishedAt: '2026-11-02T08:00:00Z',
  ...fields,
});

let users;

beforeEach(async () => {
  await suite.standin.reset();
  ({ users } = await seedOrganisation(suite.standin, { roles: ['owner'] }));
});

function catalogue(...releases) {
  return suite.standin.data({ desktopReleases: { [PLATFORM]: releases } });
}

const checks = async () => (await suite.standin.received(CHECK)).length;
const waitForChecks = (count) =>
  suite.standin.waitForReceived(
    (requests) => requests.filter((request) => request.path === CHECK).length >= count,
    `${count} update checks`,
  );

/**
 * The page under Playwright's clock: signed in on "/about", else the sign-in
 * page. `paused` stops the clock from before the first script, so that the
 * update controller mounts at a known time; the query cache needs a running
 * clock. Long runs of the clock are made signed out, where no list polls.
 */
async function openPage(t, { storage = {}, signedIn = false, paused = false, answers = {}, label } = {}) {
  const session = await suite.open(t, {
    navigate: false,
    clock: true,
    label,
    storage: { ...(signedIn ? signedInAs(users.owner) : {}), ...storage },
    answers: { desktop_update_info: { value: INFO }, ...answers },
  });
  await session.page.addInitScript(countCheckAnswers);
  if (paused) await session.pauseClock(1000);
  await session.goto(signedIn ? '/about' : '/');
  await session.page.getByRole('heading', { name: signedIn ? '关于 Ostrelin' : '登录 Ostrelin' }).waitFor();
  return session;
}

/**
 * Runs in the page before its scripts: counts the update checks whose answer
 * the page has read (window.__checkAnswersRead), so that a test knows when
 * the check that read it is about to end. The check's own time limit is taken
 * off its request: it is a timer of the page's clock, which these tests move
 * by hours in one step, so it would pass within the step that sent the check
 * whenever the answer takes longer than the few timers run before it (on a
 * busy machine), and the check would end unread.
 */
function countCheckAnswers() {
  window.__checkAnswersRead = 0;
  const fetch = window.fetch;
  window.fetch = function fetchWithoutCheckLimit(input, init) {
    if (String(input).includes('/desktop-updates/check') && init?.signal) {
      const { signal: _limit, ...rest } = init;
      return fetch.call(this, input, rest);
    }
    return fetch.call(this, input, init);
  };
  const json = Response.prototype.json;
  Response.prototype.json = function readAnswer() {
    const read = json.call(this);
    if (this.url.includes('/desktop-updates/check')) {
      read.then(
        () => (window.__checkAnswersRead += 1),
        () => (window.__checkAnswersRead += 1),
      );
    }
    return read;
  };
}

/**
 * Moves the clock with `move` (which must fire the periodic check) and waits
 * until the check has ended: a check timer that fires while an earlier check
 * is still busy is skipped, as the controller's rule says. The check ends in
 * the promise reactions that follow the reading of its answer, all run before
 * the page's next task.
 */
async function periodicCheck(session, move) {
  const read = () => session.page.evaluate(() => window.__checkAnswersRead);
  const before = await read();
  await move();
  await eventually(async () => (await read()) > before, { what: 'the update check answer read by the page' });
  await session.page.evaluate(
    () =>
      new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = resolve;
        channel.port2.postMessage(0);
      }),
  );
}

const nextPeriodicCheck = (session) => periodicCheck(session, () => session.clock.runFor(370 * MINUTE));

const banner = (page) => page.getByRole('status', { name: '版本更新' });

test('the first automatic check comes 30 to 40 s after start, without a token; "稍后" holds a normal release back for 24 hours', async (t) => {
  await catalogue(release('r-010', '0.1.24'), release('r-020', '0.2.0'));
  const session = await openPage(t, { paused: true });
  const { page } = session;

  await session.clock.runFor(29_900);
  assert.equal(await checks(), 0);
  await session.clock.runFor(10_200);
  await waitForChecks(1);
  const [request] = await suite.standin.received(CHECK);
  assert.equal(request.query, 'platform=linux-x64&version=0.1.24&osVersion=12');
  assert.equal(request.headers.authorization, undefined);

  await banner(page).getByText('发现新版本 · v0.2.0').waitFor();
  await banner(page).getByText('版本 0.2.0 的改进').waitFor();
  await session.shot('banner-on-sign-in-page');

  await banner(page).getByRole('button', { name: '稍后' }).click();
  await banner(page).waitFor({ state: 'detached' });
  const dismissedAt = await page.evaluate(() => Date.now());
  await settlesTo(
    async () => JSON.parse(await session.localStorage(REMINDER_KEY)),
    { version: '0.2.0', skipped: false, remindAt: dismissedAt + 24 * HOUR },
    'the reminder a day later',
  );

  // A periodic check just before the day has passed stays silent; the next one shows the banner.
  await periodicCheck(session, () => session.clock.fastForward(23 * HOUR + 59 * MINUTE));
  assert.equal(await checks(), 2);
  assert.equal(await banner(page).count(), 0);
  await nextPeriodicCheck(session);
  assert.equal(await checks(), 3);
  await banner(page).waitFor();
});

test('an important release ignores an earlier skip, cannot be skipped, and "稍后" holds it back for 4 hours', async (t) => {
  await catalogue(release('r-030', '0.3.0', { reminderLevel: 'important' }));
  const session = await openPage(t, {
    signedIn: true,
    storage: { [REMINDER_KEY]: JSON.stringify({ version: '0.3.0', skipped: true, remindAt: 0 }) },
  });
  const { page } = session;
  await session.clock.runFor(40_100);
  await waitForChecks(1);
  await banner(page).getByText('重要更新').waitFor();
  await page.getByText('有新版本可用').waitFor();
  assert.equal(await page.getByRole('button', { name: '跳过此版本' }).count(), 0);
  await session.shot('about-important-release');

  const before = await page.evaluate(() => Date.now());
  await page.getByRole('button', { name: '稍后提醒' }).click();
  await banner(page).waitFor({ state: 'detached' });
  const after = await page.evaluate(() => Date.now());
  const { remindAt } = JSON.parse(await session.localStorage(REMINDER_KEY));
  assert.ok(remindAt >= before + 4 * HOUR && remindAt <= after + 4 * HOUR, `remindAt ${remindAt - before} ms after the click`);
});

test('a skipped normal release stays silent until a newer one is offered; a manual check always shows the banner', async (t) => {
  await catalogue(release('r-020', '0.2.0'));
  const session = await openPage(t);
  const { page } = session;
  const about = async () => {
    await page.getByRole('button', { name: '关于与更新' }).click();
    await page.getByRole('heading', { name: '关于 Ostrelin' }).waitFor();
  };
  const back = async () => {
    await page.getByRole('button', { name: '返回登录' }).click();
    await page.getByRole('heading', { name: '登录 Ostrelin' }).waitFor();
  };

  await about();
  await page.getByRole('button', { name: '检查更新' }).click();
  await page.getByRole('status').filter({ hasText: '有新版本可用' }).waitFor();
  await session.shot('about-signed-out-release');
  await page.getByRole('button', { name: '跳过此版本' }).click();
  await settlesTo(
    async () => JSON.parse(await session.localStorage(REMINDER_KEY)),
    { version: '0.2.0', skipped: true, remindAt: 0 },
    'the version skipped',
  );
  await back();

  await periodicCheck(session, () => session.clock.runFor(40_100));
  assert.equal(await banner(page).count(), 0, 'the automatic check keeps a skipped version silent');
  await about();
  await page.getByRole('button', { name: '检查更新' }).click();
  await waitForChecks(3);
  await back();
  await banner(page).getByText('发现新版本 · v0.2.0').waitFor();
  await banner(page).getByRole('button', { name: '稍后' }).click();

  await catalogue(release('r-020', '0.2.0'), release('r-021', '0.2.1'));
  await nextPeriodicCheck(session);
  await banner(page).getByText('发现新版本 · v0.2.1').waitFor();
  await session.shot('banner-newer-release-after-skip');
});

test('with the switch on, the release shown is downloaded once right after the check; progress fills the bar; a failed download is not retried', async (t) => {
  await catalogue(release('r-020', '0.2.0'));
  const session = await openPage(t, {
    storage: { [AUTO_DOWNLOAD_KEY]: 'true' },
    answers: { download_desktop_update: { hold: true } },
  });
  const { page, bridge } = session;
  await bridge.waitForListener('desktop-update-progress');
  await session.clock.runFor(40_100);
  const download = await bridge.held('download_desktop_update');
  assert.deepEqual(download.args, { releaseId: 'r-020' });

  await banner(page).getByRole('button', { name: '查看更新' }).click();
  await page.getByRole('heading', { name: '关于 Ostrelin' }).waitFor();
  await page.getByRole('status').filter({ hasText: '正在下载更新…' }).waitFor();
  assert.equal(await page.getByRole('switch', { name: '自动下载更新' }).isChecked(), true);
  const progressText = page.locator('.about-progress p');
  const bar = page.getByRole('progressbar', { name: '更新下载进度' });
  await progressText.getByText('0.0 MB / 3.0 MB · 0%').waitFor();
  await bridge.emit('desktop-update-progress', { downloaded: 1_572_864, total: 3_145_728 });
  await progressText.getByText('1.5 MB / 3.0 MB · 50%').waitFor();
  assert.equal(await bar.getAttribute('value'), '50');
  assert.equal(await page.getByRole('button', { name: '正在下载…' }).isDisabled(), true);
  await session.shot('about-downloading-with-total');
  await bridge.emit('desktop-update-progress', { downloaded: 2_097_152, total: null });
  await progressText.getByText('2.0 MB · 下载中').waitFor();
  await session.shot('about-downloading-without-total');

  download.release({ reject: '更新包下载失败：连接中断' });
  await page.getByRole('alert').filter({ hasText: '更新包下载失败：连接中断' }).waitFor();
  await page.getByRole('button', { name: '下载更新' }).waitFor();
  await page.getByRole('button', { name: '返回登录' }).click();
  await periodicCheck(session, () => session.clock.runFor(370 * MINUTE));
  await banner(page).waitFor();
  assert.equal(bridge.calls('download_desktop_update').length, 1);
});

test('the about view: installer page for a manual release or a build without self-update, the incompatible and paused states, an unreadable system version', async (t) => {
  await catalogue(release('r-020', '0.2.0', { manual: true }));
  const session = await openPage(t, { signedIn: true, answers: { open_desktop_installer: { value: null } } });
  const { page, bridge } = session;
  const check = async () => {
    const before = await checks();
    await page.getByRole('button', { name: '检查更新' }).click();
    await waitForChecks(before + 1);
    await page.getByRole('button', { name: '检查更新' }).and(page.locator(':enabled')).waitFor();
  };
  const actions = () => page.locator('.about-actions button').allInnerTexts();

  await check();
  assert.deepEqual(await actions(), ['下载安装包', '稍后提醒', '跳过此版本']);
  await page.getByRole('button', { name: '下载安装包' }).click();
  await bridge.waitForCalls('open_desktop_installer');
  assert.equal(bridge.calls('download_desktop_update').length, 0);
  await session.shot('about-manual-update');

  await catalogue(release('r-020', '0.2.0'));
  bridge.answer('desktop_update_info', { value: { ...INFO, autoUpdateSupported: false } });
  await check();
  assert.deepEqual(await actions(), ['下载安装包', '稍后提醒', '跳过此版本']);
  assert.equal(await page.getByRole('switch', { name: '自动下载更新' }).count(), 0);
  await page.getByRole('button', { name: '下载安装包' }).click();
  await bridge.waitForCalls('open_desktop_installer', 2);

  bridge.answer('desktop_update_info', { value: INFO });
  await catalogue(release('r-020', '0.2.0', { minOsVersion: '13.1' }));
  await check();
  // The outcome keeps the time of the check beside it.
  await page
    .getByRole('status')
    .filter({ hasText: /^新版本需要更高的系统版本 · 最近检查：\S/ })
    .waitFor();
  await page.getByText('需要 系统版本 13.1 或更高版本').waitFor();
  assert.deepEqual(await actions(), []);
  await session.shot('about-incompatible');

  await catalogue(release('r-030', '0.3.0', { state: 'paused' }));
  await check();
  await page
    .getByRole('status')
    .filter({ hasText: /^最近检查：/ })
    .waitFor();
  assert.equal(await page.locator('.about-release').count(), 0);
  assert.deepEqual(await actions(), []);
  assert.equal(await banner(page).count(), 0);
  await session.shot('about-paused');

  bridge.answer('desktop_update_info', { value: { ...INFO, osVersion: '' } });
  await page.getByRole('button', { name: '检查更新' }).click();
  await page.getByRole('alert').filter({ hasText: '请在 macOS、Windows x64 或 Linux x64 桌面客户端中检查更新' }).waitFor();
});

test('in a plain browser: no check, and the release history of this build in pages of 20 with its badges and notes', async (t) => {
  const releases = Array.from({ length: 25 }, (_, i) =>
    release(`r-${i}`, `0.1.${i}`, {
      publishedAt: new Date(Date.UTC(2026, 0, 1 + i)).toISOString(),
    }),
  );
  releases[0].releaseNotes = '此版本由原有下载入口导入。';
  releases[23] = { ...releases[23], state: 'withdrawn', releaseNotes: '修复同步问题' };
  await suite.standin.data({ desktopReleases: { [PLATFORM]: releases } });
  await suite.standin.queue(
    'GET',
    '/api/v1/desktop-releases',
    { status: 500, json: { message: '版本服务维护中' } },
    { status: 500, json: { message: '版本服务维护中' } },
  );

  const session = await suite.open(t, { desktop: false, navigate: false, storage: signedInAs(users.owner) });
  const { page } = session;
  await session.goto('/about');
  await page.getByRole('heading', { name: '关于 Ostrelin' }).waitFor();
  const checkButton = page.getByRole('button', { name: '检查更新' });
  assert.equal(await checkButton.isDisabled(), true);
  assert.equal(await checkButton.getAttribute('title'), '请在桌面客户端中检查更新');
  await page.getByText('版本 0.1.24').waitFor();
  await page.getByRole('alert').filter({ hasText: '版本服务维护中' }).waitFor();
  await session.shot('history-failed');
  await page.getByRole('button', { name: '重试' }).click();

  const entries = page.locator('.release-entry');
  await entries.first().waitFor();
  assert.equal(await entries.count(), 20);
  const first = entries.first();
  assert.equal(await first.locator('.release-entry-title').innerText(), 'v0.1.24 · 版本 0.1.24 的改进');
  assert.deepEqual(await first.locator('.update-badge').allInnerTexts(), ['当前安装', '最新版本']);
  assert.equal(await first.locator('time').innerText(), '2026年1月25日');
  const withdrawn = page.locator('.release-entry', { hasText: 'v0.1.23' });
  assert.deepEqual(await withdrawn.locator('.update-badge').allInnerTexts(), ['已撤回']);
  await withdrawn.locator('summary').click();
  await withdrawn.getByText('此版本已停止提供下载，请使用最新版本。').waitFor();
  await session.shot('history-first-page');

  await page.getByRole('button', { name: '下一页' }).click();
  await page.getByText('第 2 页').waitFor();
  await page.locator('.release-entry', { hasText: 'v0.1.4' }).first().waitFor();
  assert.equal(await entries.count(), 5);
  const imported = page.locator('.release-entry', { hasText: 'v0.1.0 ·' });
  await imported.locator('summary').click();
  await imported.getByText('Ostrelin 首次发布。').waitFor();
  assert.equal(await page.getByRole('button', { name: '下一页' }).isDisabled(), true);
  await session.shot('history-second-page');
  const pages = (await suite.standin.received('/api/v1/desktop-releases')).map((request) => request.query);
  assert.deepEqual([...new Set(pages)], ['platform=linux-x64&offset=0&limit=20', 'platform=linux-x64&offset=20&limit=20']);
  await page.getByRole('button', { name: '上一页' }).click();
  await page.getByText('第 1 页').waitFor();
});

test('the installation is refused while a lease record remains after the resume sweep, stays ready, and goes ahead once the record is gone', async (t) => {
  await catalogue(release('r-020', '0.2.0'));
  const accountId = '6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab';
  const leaseRecord = {
    accountId,
    leaseId: '11111111-2222-4333-8444-555555555555',
    sessionId: 'aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee',
    deviceId: 'device-1',
    fencingToken: 7,
    state: 'active',
    userDataMode: 'persistent',
    userDataRevision: 3,
    fingerprintSeed: '',
  };
  // The service no longer knows the lease, but its data still waits to be committed here.
  await suite.standin.queue('POST', `/api/v1/accounts/${accountId}/leases/resume`, { status: 404, json: { message: '租约不存在' } });
  const session = await openPage(t, {
    storage: { 'ostrelin.localLeases': JSON.stringify({ [accountId]: leaseRecord }) },
    answers: {
      download_desktop_update: { value: null },
      get_local_runtime_state: { value: [] },
      account_has_pending_user_data: { value: true },
      install_desktop_update: { hold: true },
    },
  });
  const { page, bridge } = session;
  await page.getByRole('button', { name: '关于与更新' }).click();
  await page.getByRole('button', { name: '检查更新' }).click();
  await page.getByRole('button', { name: '下载更新' }).click();
  await page.getByRole('status').filter({ hasText: '更新已就绪' }).waitFor();

  const install = async () => {
    await page.getByRole('button', { name: '安装并重启' }).click();
    const dialog = page.getByRole('dialog', { name: '安装更新并重启' });
    await dialog.getByText('请先保存编辑，完成本机任务，并在账号列表停止浏览器、同步数据。安装后 Ostrelin 将重新启动。').waitFor();
    return dialog;
  };
  const dialog = await install();
  await session.shot('install-confirmation');
  await dialog.getByRole('button', { name: '安装并重启' }).click();
  await page.getByRole('alert').filter({ hasText: '请先完成本机任务，并在账号列表停止浏览器、同步账号数据后再安装更新' }).waitFor();
  await page.getByRole('status').filter({ hasText: '更新已就绪' }).waitFor();
  assert.equal(bridge.calls('install_desktop_update').length, 0);
  assert.equal(bridge.calls('get_local_runtime_state').length, 1, 'the resume sweep ran');
  await session.shot('install-refused-lease-remains');

  await page.evaluate(() => window.localStorage.removeItem('ostrelin.localLeases'));
  await (await install()).getByRole('button', { name: '安装并重启' }).click();
  const installing = await bridge.held('install_desktop_update');
  assert.deepEqual(installing.args, { releaseId: 'r-020' });
  await page.getByRole('button', { name: '正在安装…' }).waitFor();
  await page.getByRole('status').filter({ hasText: '正在安装更新…' }).waitFor();
  await session.shot('installing');
});
