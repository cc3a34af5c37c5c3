// Updates in the desktop window (fake bridge) against the stand-in's release
// catalogue: when the automatic checks come, how reminders hold back the
// banner, the automatic download with its progress, the installation's
// refusals, the about view's actions, and the release history.
import assert from 'node:assert/strict';
import { beforeEach, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';

const suite = pageSuite(import.meta.url);
const PLATFORM = 'linux-x64';
const INFO = { version: '0.1.24', platform: PLATFORM, osVersion: '12', browserRuntimeVersion: '', autoUpdateSupported: true };
const CHECK = '/api/v1/desktop-updates/check';
const REMINDER_KEY = 'ostrelin.update.reminder';
const AUTO_DOWNLOAD_KEY = 'ostrelin.update.autoDownload';
const MINUTE = 60_000;
const HOUR = 60 * MINUTE;

const release = (id, version, fields = {}) => ({
  id, version, title: `版本 ${version} 的改进`, releaseNotes: `v${version} 的说明`, reminderLevel: 'normal',
  updaterSize: 3_145_728, state: 'published', publishedAt: '2026-11-02T08:00:00Z', ...fields,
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
const waitForChecks = (count) => suite.standin.waitForReceived(
  (requests) => requests.filter((request) => request.path === CHECK).length >= count, `${count} update checks`);

/**
 * The page under Playwright's clock: signed in on "/about", else the sign-in
 * page. `paused` stops the clock from before the first script, so that the
 * update controller mounts at a known time; the query cache needs a running
 * clock. Long runs of the clock are made signed out, where no list polls.
 */
async function openPage(t, { storage = {}, signedIn = false, paused = false, answers = {}, label } = {}) {
  const session = await suite.open(t, {
    navigate: false, clock: true, label,
    storage: { ...(signedIn ? signedInAs(users.owner) : {}), ...storage },
    answers: { desktop_update_info: { value: INFO }, ...answers },
  });
  if (paused) await session.clock.pauseAt(Date.now() + 1000);
  await session.goto(signedIn ? '/about' : '/');
  await session.page.getByRole('heading', { name: signedIn ? '关于 Ostrelin' : '登录 Ostrelin' }).waitFor();
  return session;
}

/**
 * Moves the clock with `move` (which must fire the periodic check) and waits
 * until the page has taken the check's answer: a check timer that fires while
 * an earlier check is still busy is skipped, as the controller's rule says.
 */
async function periodicCheck(session, move) {
  const answered = session.page.waitForResponse((response) => response.url().includes('/desktop-updates/check'));
  await move();
  await (await answered).finished();
  await session.page.evaluate(async () => {
    for (let turn = 0; turn < 5; turn += 1) {
      await new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = resolve;
        channel.port2.postMessage(0);
      });
    }
  });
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
  assert.deepEqual(JSON.parse(await session.localStorage(REMINDER_KEY)), { version: '0.2.0', skipped: false, remindAt: dismissedAt + 24 * HOUR });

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
    signedIn: true, storage: { [REMINDER_KEY]: JSON.stringify({ version: '0.3.0', skipped: true, remindAt: 0 }) },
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
  assert.deepEqual(JSON.parse(await session.localStorage(REMINDER_KEY)), { version: '0.2.0', skipped: true, remindAt: 0 });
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
