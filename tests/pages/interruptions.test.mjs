// Work interrupted half-way. The service signs the user out (a 401 from the
// 15 s totals refresh) while a guard's question is open: the question cannot
// be answered any more, so it must not hold the exit, the sign-out or the
// next sign-in. Two rows of the account list started or stopped together,
// one of them failing: the failure stays shown for its row.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
const EXIT_REQUESTED = 'desktop-exit-requested';
const TOTALS_PERIOD_MS = 15_000;

async function ownerOfNewOrganisation() {
  await suite.standin.reset();
  return (await seedOrganisation(suite.standin, { roles: ['owner'] })).users.owner;
}

// A new script with a name typed in: the page holds unsaved changes.
async function openDirtyEditor(t, owner) {
  const session = await suite.open(t, {
    route: '/automation/scripts/new',
    storage: signedInAs(owner),
    clock: true,
    answers: { check_desktop_can_leave: { value: null }, finish_desktop_exit: { value: null } },
  });
  await session.page.getByLabel('脚本名称').fill('未保存的脚本');
  return session;
}

// The token stops being valid at the service; the next totals refresh meets a 401.
async function signedOutByService(session, owner) {
  await suite.standin.service('POST', '/api/v1/auth/logout', { token: owner.token });
  await session.clock.runFor(TOTALS_PERIOD_MS);
  await session.page.getByRole('heading', { name: '登录 Ostrelin' }).waitFor();
}

async function signInAgain(page, owner) {
  await page.getByRole('textbox', { name: '邮箱' }).fill(owner.email);
  await page.getByLabel('密码', { exact: true }).fill(owner.password);
  await page.locator('button[type=submit]').click();
  await page.getByRole('button', { name: '打开个人菜单' }).waitFor();
}

test('a 401 while the exit asks about unsaved changes lets the exit go ahead', async (t) => {
  const owner = await ownerOfNewOrganisation();
  const session = await openDirtyEditor(t, owner);
  const { page, bridge } = session;
  await bridge.waitForListener(EXIT_REQUESTED);
  await bridge.emit(EXIT_REQUESTED);
  const question = page.getByRole('alertdialog', { name: '离开当前页面' });
  await question.getByText('当前页面有未保存的修改，继续将丢失这些修改。').waitFor();
  await session.shot('exit-asks-about-unsaved-changes');

  await signedOutByService(session, owner);
  await bridge.waitForCalls('finish_desktop_exit');
  assert.equal(await question.count(), 0);
  await session.shot('signed-out-exit-finished');
});

test('a 401 while a page move asks about unsaved changes: signing in again, the exit guard still answers', async (t) => {
  const owner = await ownerOfNewOrganisation();
  const session = await openDirtyEditor(t, owner);
  const { page, bridge } = session;
  await page.getByRole('link', { name: /代理管理/ }).click();
  const question = page.getByRole('alertdialog', { name: '离开当前页面' });
  await question.getByText('当前页面有未保存的修改，离开后将丢失。').waitFor();
  await session.shot('page-move-asks-about-unsaved-changes');

  await signedOutByService(session, owner);
  await signInAgain(page, owner);
  // The blocked move never happened; the editor is back, clean, with no question open.
  await settlesTo(() => page.getByLabel('脚本名称').inputValue(), '', 'the editor back, clean');
  await settlesTo(() => question.count(), 0, 'no question open');
  await bridge.waitForListener(EXIT_REQUESTED);
  await bridge.emit(EXIT_REQUESTED);
  await bridge.waitForCalls('finish_desktop_exit');
  await session.shot('signed-in-again-exit-finished');
});

const FOLDERS = { appData: '/home/pages/.local/share/com.ostrelin.desktop', download: '/home/pages/Downloads' };
const LEASES_KEY = 'ostrelin.localLeases';
const DEVICE_KEY = 'ostrelin.deviceId';

function scriptAccountRoad(bridge, runtimes) {
  bridge
    .answerPaths(FOLDERS)
    .answer('get_local_runtime_state', { value: runtimes })
    .answer('restore_account_user_data', { value: null })
    .answer('configure_media_session', { value: null })
    .answer('prepare_browser_extensions', { value: [] })
    .answer('prepare_automation_session', { value: 'nonce-1' })
    .answer('clear_media_session', { value: null })
    .answer('commit_account_user_data', { value: 2 })
    .answer('renew_account_lease', { value: null });
}

async function twoAccounts() {
  await suite.standin.reset();
  const ids = { 一号: randomUUID(), 二号: randomUUID() };
  const { users } = await seedOrganisation(suite.standin, {
    accounts: Object.entries(ids).map(([name, id]) => ({ id, displayName: `店铺${name}`, platform: 'Shop', currentUserDataRevision: 1 })),
  });
  return { owner: users.owner, ids };
}

const rowOf = (page, name) => page.locator('tbody tr', { has: page.getByRole('button', { name, exact: true }) });

// Releases the two held invocations of `name`: the one for `failing` with a refusal, the other with `value`.
async function releaseBoth(bridge, name, accountOf, failing, refusal, value) {
  await bridge.waitForCalls(name, 2);
  for (let n = 0; n < 2; n += 1) {
    const held = await bridge.held(name);
    if (accountOf(held.args) === failing) held.release({ reject: { code: 'FAILED', message: refusal } });
    else held.release({ value: value(held.args) });
  }
}

test('two rows started at once, the first failing: its failure is shown after the second started', async (t) => {
  const { owner, ids } = await twoAccounts();
  const session = await suite.open(t, { navigate: false, storage: signedInAs(owner) });
  const { page, bridge } = session;
  scriptAccountRoad(bridge, []);
  bridge.answer('start_account', { hold: true });
  bridge.answer('stop_account', { value: null });
  await session.goto('/accounts');

  await rowOf(page, '店铺一号').getByRole('button', { name: '本地启动' }).click();
  await bridge.waitForCalls('start_account', 1);
  await rowOf(page, '店铺二号').getByRole('button', { name: '本地启动' }).click();
  await releaseBoth(
    bridge,
    'start_account',
    (args) => args.request.accountId,
    ids.一号,
    '浏览器启动失败：一号',
    (args) => ({ ...args.request.lease, accountId: args.request.accountId, status: 'running' }),
  );

  const failure = page.getByRole('alert').filter({ hasText: '浏览器启动失败：一号' });
  await failure.waitFor();
  // The failure names the account it concerns.
  assert.equal(await failure.locator('.alert-subject').innerText(), '店铺一号');
  await rowOf(page, '店铺二号').getByRole('button', { name: '停止' }).waitFor();
  await rowOf(page, '店铺一号').getByRole('button', { name: '本地启动' }).waitFor();
  await session.shot('two-starts-one-failed');
});

test('two rows stopped at once, the first failing: its failure is shown after the second stopped', async (t) => {
  const { owner, ids } = await twoAccounts();
  const deviceId = randomUUID();
  const leases = {};
  for (const id of Object.values(ids)) {
    const acquired = await suite.standin.service('POST', `/api/v1/accounts/${id}/leases`, {
      token: owner.token,
      body: { deviceId, requestId: randomUUID() },
    });
    leases[id] = await acquired.json();
  }
  const running = Object.values(leases).map((lease) => ({
    accountId: lease.accountId,
    status: 'running',
    leaseId: lease.leaseId,
    sessionId: lease.sessionId,
    fencingToken: lease.fencingToken,
  }));
  const session = await suite.open(t, {
    navigate: false,
    storage: { ...signedInAs(owner), [DEVICE_KEY]: deviceId, [LEASES_KEY]: JSON.stringify(leases) },
  });
  const { page, bridge } = session;
  scriptAccountRoad(bridge, running);
  bridge.answer('stop_account', { hold: true });
  await session.goto('/accounts');

  await rowOf(page, '店铺一号').getByRole('button', { name: '停止' }).click();
  await bridge.waitForCalls('stop_account', 1);
  await rowOf(page, '店铺二号').getByRole('button', { name: '停止' }).click();
  await releaseBoth(
    bridge,
    'stop_account',
    (args) => args.accountId,
    ids.一号,
    '浏览器停止失败：一号',
    () => null,
  );

  await page.getByRole('alert').filter({ hasText: '浏览器停止失败：一号' }).waitFor();
  await rowOf(page, '店铺二号').getByRole('button', { name: '本地启动' }).waitFor();
  await rowOf(page, '店铺一号').getByRole('button', { name: '停止' }).waitFor();
  await session.shot('two-stops-one-failed');
});

test("a failed refresh and then a failed start's message stack above the table: neither covers the other, the header or the first row", async (t) => {
  const { owner } = await twoAccounts();
  const session = await suite.open(t, { navigate: false, storage: signedInAs(owner) });
  const { page, bridge } = session;
  scriptAccountRoad(bridge, []);
  bridge.answer('start_account', { reject: { code: 'FAILED', message: '浏览器启动失败：一号' } });
  bridge.answer('stop_account', { value: null });
  await session.goto('/accounts');

  const button = page.locator('main tbody tr').first().getByRole('button', { name: '本地启动' });
  await button.waitFor();

  // The list's next reads are refused; a visit elsewhere and back reads it again.
  const refuse = (answer) => answer.fulfill({ status: 503, json: {} });
  await page.route(/\/api\/v1\/accounts\?/, refuse);
  await page.evaluate(() => (window.location.hash = '#/about'));
  await session.waitForRoute('/about');
  await page.evaluate(() => (window.location.hash = '#/accounts'));
  const refreshFailure = page.getByRole('alert').filter({ hasText: /请求失败|操作失败/ });
  await refreshFailure.waitFor();
  await rowOf(page, '店铺一号').getByRole('button', { name: '本地启动' }).click();
  const startFailure = page.getByRole('alert').filter({ hasText: '浏览器启动失败：一号' });
  await startFailure.waitFor();
  await refreshFailure.waitFor();
  await session.shot('refresh-and-start-failed');

  // The second message takes a line of its own: the two do not overlap, both lie above the header,
  // and the first row's button is what the pointer finds where it now is.
  const header = await page.locator('main thead').boundingBox();
  const boxes = [await startFailure.boundingBox(), await refreshFailure.boundingBox()];
  for (const box of boxes) {
    assert.ok(box.y + box.height <= header.y + 1, `a message lies over the header: ${JSON.stringify(box)}`);
  }
  const [upper, lower] = boxes.sort((a, b) => a.y - b.y);
  assert.ok(upper.y + upper.height <= lower.y + 1, `the messages overlap: ${JSON.stringify(boxes)}`);
  const moved = await button.boundingBox();
  const found = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.closest('tr') !== null, {
    x: moved.x + moved.width / 2,
    y: moved.y + moved.height / 2,
  });
  assert.ok(found, 'the first row is under the pointer');

  // The start's message closes; the refresh failure stays with its retry.
  await startFailure.getByRole('button', { name: '关闭提示' }).click();
  await startFailure.waitFor({ state: 'detached' });
  await refreshFailure.getByRole('button', { name: '重新加载' }).waitFor();
  await page.unroute(/\/api\/v1\/accounts\?/, refuse);
});
