// The account automation tab against the stand-in: adding a task (the
// takeover rule, the scheduled time), a paused task that cannot run, a cloud
// task whose run is only created, editing (the stored time, a cleared time,
// a held version gone from the list), a local run on the fake bridge that
// pauses at a takeover and is completed from the tab, and a scheduled run
// that pauses and is handed over by the frame's notice.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { pngFile } from './harness/media-files.mjs';
import { signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { FOLDERS, POST_GRAPH, TASKS, runHistory, taskOrganisation } from './harness/task-organisation.mjs';
import { settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
const FUTURE = '2099-03-01T02:30:00.000Z';
// What the workspace invokes by itself (the lease keeper, the path plug-in).
const BACKGROUND_COMMANDS = [
  'get_local_runtime_state',
  'plugin:path|resolve_directory',
  'plugin:path|join',
  'plugin:event|listen',
  'plugin:event|unlisten',
  'mcp_heartbeat',
  'mcp_next_request',
];

const organisation = () => taskOrganisation(suite);

const snapshotOf = (accountId, lease, status) => ({
  accountId,
  status,
  leaseId: lease.leaseId,
  sessionId: lease.sessionId,
  fencingToken: lease.fencingToken,
});

const sent = async (method, path) =>
  (await suite.standin.received(path)).filter((request) => request.method === method).map((request) => JSON.parse(request.body));

/** A local task of `scriptId` on the account, scheduled at a time long past: due at once. */
const scheduledTask = (call, accountId, scriptId) =>
  call('POST', TASKS, {
    accountId,
    scriptId,
    inputs: {},
    executionTarget: 'local',
    versionPolicy: 'latest',
    scriptVersion: 0,
    scheduledAt: '2026-01-01T00:00:00.000Z',
  });

function scriptLocalRoad(bridge) {
  bridge
    .answerPaths(FOLDERS)
    .answer('get_local_runtime_state', { value: [] })
    .answer('restore_account_user_data', { value: null })
    .answer('configure_media_session', { value: null })
    .answer('prepare_browser_extensions', { value: [] })
    .answer('prepare_automation_session', { value: 'nonce-1' })
    .answer('wait_automation_session', { value: null })
    .answer('execute_automation_node', { value: { state: 'finished', output: {} } })
    .answer('clear_media_session', { value: null })
    .answer('commit_account_user_data', { value: 1 })
    .answer('renew_account_lease', { value: null })
    .answer('account_has_pending_user_data', { value: false });
}

test('adding tasks: the takeover rule, the offered scripts and the scheduled time', async (t) => {
  const { owner, accountId, check } = await organisation();
  // The page's clock starts at 10:30 local time on the day of the scheduled times typed below.
  const session = await suite.open(t, {
    route: `/accounts/${accountId}?tab=automation`,
    storage: signedInAs(owner),
    label: 'add',
    clock: { time: new Date(2026, 11, 15, 10, 30) },
  });
  const { page } = session;
  await page.getByText('还没有自动化脚本').waitFor();
  await session.shot('tasks-empty');

  await page.getByRole('button', { name: '添加自动化' }).click();
  const dialog = page.getByRole('dialog', { name: '添加自动化' });
  await dialog.getByText('为 店铺一号 选择适用于 TikTok 和通用的脚本。').waitFor();
  await dialog.getByRole('radio', { name: /云端自动执行/ }).check();
  await dialog.getByRole('button', { name: /选择脚本/ }).click();
  await settlesTo(
    async () =>
      (await page.getByRole('option').allTextContents())
        .map((text) =>
          text
            .replace(/·.*/, '')
            .replace(/(公开|组织)脚本.*/, '')
            .trim(),
        )
        .sort(),
    ['人工核对', '发布笔记'],
    'the scripts offered',
  );
  await page.getByRole('option', { name: /人工核对/ }).click();
  await dialog.getByText('该脚本包含人工接管，仅支持当前电脑').waitFor();
  await settlesTo(() => dialog.getByRole('radio', { name: /当前电脑/ }).isChecked(), true, 'this computer chosen');
  await settlesTo(() => dialog.getByRole('radio', { name: /云端自动执行/ }).isDisabled(), true, 'the cloud ruled out');
  await session.shot('add-takeover-forces-this-computer');

  // The time is typed key by key in the front end's own date format, shown with the next whole hour;
  // a half-typed one is refused, and one already past is said to run at once.
  const time = dialog.getByLabel('计划执行时间（可选）');
  assert.equal(await time.getAttribute('placeholder'), '例如 2026/12/15 11:00');
  await time.pressSequentially('2026/12/15');
  await dialog.getByText('请按“2026/12/15 11:00”的格式填写年/月/日 时:分').waitFor();
  // The line under the field describes it, as the day field's does.
  const description = () => time.evaluate((input) => document.getElementById(input.getAttribute('aria-describedby'))?.textContent ?? null);
  assert.equal(await description(), '请按“2026/12/15 11:00”的格式填写年/月/日 时:分');
  assert.equal(await time.getAttribute('aria-invalid'), 'true');
  assert.equal(await dialog.getByRole('button', { name: '添加到账号' }).isDisabled(), true);
  await time.pressSequentially(' 02:18');
  const passed = dialog.getByText('该时间已过，保存后任务会立即执行。');
  await passed.waitFor();
  assert.equal(await description(), '该时间已过，保存后任务会立即执行。');
  await session.shot('add-time-passed');
  await time.fill('2026/12/16 02:18');
  await passed.waitFor({ state: 'detached' });
  assert.equal(await time.inputValue(), '2026/12/16 02:18');
  await session.shot('add-time-typed');
  await dialog.getByRole('button', { name: '添加到账号' }).click();
  await dialog.waitFor({ state: 'detached' });
  await page.getByRole('button', { name: /人工核对/ }).waitFor();
  const [scheduled] = await sent('POST', TASKS);
  const localTime = await page.evaluate(() => new Date(2026, 11, 16, 2, 18).toISOString());
  assert.deepEqual(scheduled, {
    accountId,
    scriptId: check.id,
    inputs: {},
    scheduledAt: localTime,
    executionTarget: 'local',
    versionPolicy: 'latest',
    scriptVersion: 0,
  });

  // Opened by the address with a script: chosen at once; closing takes "script" off the address.
  await session.goto(`/accounts/${accountId}?tab=runs&script=${check.id}`);
  const again = page.getByRole('dialog', { name: '添加自动化' });
  await again.getByRole('button', { name: /选择脚本.*人工核对/ }).waitFor();
  await session.waitForRoute(`/accounts/${accountId}?tab=automation&script=${check.id}`);
  await again.getByRole('button', { name: '添加到账号' }).click();
  await again.waitFor({ state: 'detached' });
  await session.waitForRoute(`/accounts/${accountId}?tab=automation`);
  const bodies = await sent('POST', TASKS);
  assert.equal(bodies.length, 2);
  assert.equal('scheduledAt' in bodies[1], false);
  await page.getByText('2 项配置 · 选择脚本查看执行历史').waitFor();
  await session.shot('two-tasks-added');
});

test('reads that fail say why and are read again with "重试": the task list, the script list, the graph and the versions', async (t) => {
  const { owner, accountId, post } = await organisation();
  const failure = { status: 503, json: { message: '服务暂时不可用' } };
  // Shows the failure, then reads again.
  const failed = async (scope, settle, label) => {
    await scope.getByText('服务暂时不可用').waitFor();
    await settle();
    await session.shot(label);
    await scope.getByRole('button', { name: '重试' }).click();
  };
  const failNext = (path) => suite.standin.failNext('GET', path, failure);

  let read = await failNext(TASKS);
  const session = await suite.open(t, { route: `/accounts/${accountId}?tab=automation`, storage: signedInAs(owner), label: 'reads' });
  const { page } = session;
  await failed(page, read, 'task-list-failed');
  await page.getByText('还没有自动化脚本').waitFor();

  read = await failNext('/api/v1/automation/scripts');
  await page.getByRole('button', { name: '添加自动化' }).click();
  const dialog = page.getByRole('dialog', { name: '添加自动化' });
  await failed(dialog, read, 'script-list-failed');
  await dialog.getByRole('button', { name: /选择脚本/ }).click();

  // The graph's read is held while it loads, then fails: the fields under its line stay put.
  // (The page reads once more after a failure: that read fails at once.)
  let held = null;
  let answering = false;
  const answerGraph = () => {
    answering = true;
    return held?.fulfill(failure);
  };
  const graphPath = new RegExp(`/api/v1/automation/scripts/${post.id}$`);
  await page.route(graphPath, (route) => (answering ? route.fulfill(failure) : (held = route)));
  await page.getByRole('option', { name: /发布笔记/ }).click();
  await dialog.getByText('正在读取脚本…').waitFor();
  const schedule = dialog.getByText('计划执行时间（可选）');
  const loadingAt = await schedule.boundingBox();
  await answerGraph();
  await failed(
    dialog,
    async () => {
      assert.deepEqual(await schedule.boundingBox(), loadingAt, 'the failure moved the fields under it');
      await page.unroute(graphPath);
    },
    'graph-failed',
  );
  await dialog.getByText('任务参数 （1 项）').waitFor();

  read = await failNext(`/api/v1/automation/scripts/${post.id}/versions`);
  await dialog.getByRole('radio', { name: /固定版本/ }).check();
  await failed(dialog, read, 'versions-failed');
  await dialog.getByRole('button', { name: /脚本版本.*v\d/ }).waitFor();
});

test('a paused task cannot run, a cloud task only creates its run, and edits keep or clear the stored time', async (t) => {
  const { owner, accountId, post, task, call } = await organisation();
  const cloud = await task({ executionTarget: 'cloud' });
  const paused = await task({ scheduledAt: FUTURE });
  await call('PATCH', `${TASKS}/${paused.id}`, { state: 'paused' });
  // A fixed task whose version is no longer listed.
  const fixed = await task({ versionPolicy: 'fixed', scriptVersion: 1, scheduledAt: FUTURE });
  const { automation } = await suite.standin.request('GET', 'data');
  Object.assign(
    automation.tasks.find((entry) => entry.id === fixed.id),
    { scriptVersion: 9, displayVersion: 9 },
  );
  await suite.standin.data({ automation });

  const session = await suite.open(t, { route: `/accounts/${accountId}?tab=automation`, storage: signedInAs(owner), label: 'controls' });
  const { page, bridge } = session;
  bridge.answerPaths(FOLDERS).answer('get_local_runtime_state', { value: [] });
  const list = page.getByRole('complementary', { name: /已配置脚本/ });
  await list.getByRole('button').first().waitFor();

  await list.getByRole('button').nth(1).click();
  await page.getByText('已暂停', { exact: true }).first().waitFor();
  await settlesTo(() => page.getByRole('button', { name: '立即运行' }).isDisabled(), true, 'a paused task cannot run');
  await session.shot('paused-task-cannot-run');

  await list.getByRole('button').nth(0).click();
  await page.getByText('云端执行').waitFor();
  await page.getByText('暂无执行记录').waitFor();
  const shellWork = () => bridge.invocations.filter((entry) => !BACKGROUND_COMMANDS.includes(entry.name)).length;
  const invoked = shellWork();
  await page.getByRole('button', { name: '立即运行' }).click();
  await page.getByRole('cell', { name: /云端/ }).waitFor();
  const runBodies = await sent('POST', `${TASKS}/${cloud.id}/runs`);
  assert.equal(runBodies.length, 1);
  assert.deepEqual(Object.keys(runBodies[0]), ['requestId']);
  assert.match(runBodies[0].requestId, /^[0-9a-f-]{36}$/);
  assert.equal(shellWork(), invoked);
  await page.getByRole('cell', { name: '等待执行' }).waitFor();
  await session.shot('cloud-run-created');

  await list.getByRole('button').nth(2).click();
  await page.getByText('固定 v9').waitFor();
  await page.getByRole('button', { name: '编辑自动化' }).click();
  const edit = page.getByRole('dialog', { name: '编辑自动化' });
  await edit.getByRole('button', { name: /脚本版本.*v2/ }).waitFor();
  const title = edit.getByRole('textbox', { name: /标题/ });
  await title.waitFor();
  await session.shot('edit-held-version-gone');
  // Editing a parameter moves no button: "保存" stays where the pointer aims.
  const saveButton = edit.getByRole('button', { name: '保存' });
  const savePlace = await saveButton.boundingBox();
  await title.fill('');
  await title.fill('你好');
  assert.deepEqual(await saveButton.boundingBox(), savePlace);
  await edit.getByRole('button', { name: '保存' }).click();
  await edit.waitFor({ state: 'detached' });
  await page.getByText('固定 v2').waitFor();

  await page.getByRole('button', { name: '编辑自动化' }).click();
  const editedTime = edit.getByLabel('计划执行时间（可选）');
  const save = edit.getByRole('button', { name: '保存' });
  await save.waitFor();
  // A failed save says why without moving the fields or the button: "保存" again lands on it.
  const placed = async () => [await editedTime.boundingBox(), await save.boundingBox()];
  await save.scrollIntoViewIfNeeded();
  const before = await placed();
  const taskPath = `**${TASKS}/${fixed.id}`;
  await page.route(taskPath, (route) =>
    route.request().method() === 'PATCH' ? route.fulfill({ status: 503, json: { message: '服务暂时不可用' } }) : route.fallback(),
  );
  await editedTime.fill('');
  await save.click();
  await edit.getByText('服务暂时不可用').waitFor();
  assert.deepEqual(await placed(), before);
  await session.shot('edit-save-failed');
  await page.unroute(taskPath);
  await save.click();
  await edit.waitFor({ state: 'detached' });
  await page.getByText('手动执行').waitFor();
  const patches = await sent('PATCH', `${TASKS}/${fixed.id}`);
  assert.deepEqual(patches, [
    {
      versionPolicy: 'fixed',
      scriptVersion: 2,
      inputs: { title: '你好' },
      scheduledAt: FUTURE,
      executionTarget: 'local',
      state: 'enabled',
    },
    { versionPolicy: 'fixed', scriptVersion: 2, inputs: { title: '你好' }, scheduledAt: null, executionTarget: 'local', state: 'enabled' },
  ]);
  assert.equal(post.id, fixed.scriptId);
  await session.shot('edit-cleared-time');
});

test('a local run that pauses at a takeover is completed through "核对并继续"', async (t) => {
  const { owner, accountId, check, call } = await organisation();
  const local = await call('POST', TASKS, {
    accountId,
    scriptId: check.id,
    inputs: {},
    executionTarget: 'local',
    versionPolicy: 'latest',
    scriptVersion: 0,
  });
  const session = await suite.open(t, { navigate: false, storage: signedInAs(owner), label: 'takeover' });
  const { page, bridge } = session;
  scriptLocalRoad(bridge);
  bridge.answer('start_account', { hold: true }).answer('stop_account', { hold: true });
  await session.goto(`/accounts/${accountId}?tab=automation`);

  await page.getByRole('button', { name: '立即运行' }).click();
  const start = await bridge.held('start_account');
  start.release({ value: snapshotOf(accountId, start.args.request.lease, 'running') });
  await page.getByRole('button', { name: '核对并继续' }).waitFor();
  await page.getByRole('status').filter({ hasText: '任务已暂停：任务需要人工接管当前账号浏览器' }).waitFor();
  assert.deepEqual(
    bridge.calls('execute_automation_node').map((entry) => entry.args.node.id),
    ['click'],
  );
  await session.shot('run-paused-for-a-person');

  await page.getByRole('button', { name: '核对并继续' }).click();
  const resume = page.getByRole('dialog', { name: '继续执行' });
  await resume.getByText('请先在此账号的浏览器中核对操作结果，确认后继续执行任务。').waitFor();
  await resume.getByRole('button', { name: '已核对，继续执行' }).click();
  const stop = await bridge.held('stop_account');
  await resume.getByRole('button', { name: '继续执行中…' }).waitFor();
  await session.shot('resuming');
  stop.release({ value: snapshotOf(accountId, stop.args.lease, 'stopped') });
  await resume.waitFor({ state: 'detached' });
  await page.getByRole('button', { name: '立即运行' }).waitFor();
  await page.getByRole('cell', { name: '已完成' }).waitFor();
  assert.deepEqual(
    bridge.calls('execute_automation_node').map((entry) => entry.args.node.id),
    ['click', 'read'],
  );
  const {
    items: [run],
  } = await call('GET', `${TASKS}/${local.id}/runs`);
  assert.equal(run.state, 'completed');
  assert.equal(await page.getByRole('status').filter({ hasText: '任务已暂停' }).count(), 0);
  await session.shot('resumed-run-completed');
});

test('a resume whose run then fails stops offering "核对并继续" and says why', async (t) => {
  const { owner, accountId, check, call } = await organisation();
  const local = await call('POST', TASKS, {
    accountId,
    scriptId: check.id,
    inputs: {},
    executionTarget: 'local',
    versionPolicy: 'latest',
    scriptVersion: 0,
  });
  const session = await suite.open(t, { navigate: false, storage: signedInAs(owner), label: 'failed-resume' });
  const { page, bridge } = session;
  scriptLocalRoad(bridge);
  // The click before the takeover finishes; the step after it meets a lost browser.
  bridge.answer(
    'execute_automation_node',
    { value: { state: 'finished', output: {} } },
    { reject: { code: 'AUTOMATION_COMMAND_FAILED', message: '浏览器连接中断' } },
  );
  bridge.answer('start_account', { hold: true }).answer('stop_account', { value: null });
  await session.goto(`/accounts/${accountId}?tab=automation`);

  await page.getByRole('button', { name: '立即运行' }).click();
  const start = await bridge.held('start_account');
  start.release({ value: snapshotOf(accountId, start.args.request.lease, 'running') });
  await page.getByRole('button', { name: '核对并继续' }).click();
  const resume = page.getByRole('dialog', { name: '继续执行' });
  await resume.getByRole('button', { name: '已核对，继续执行' }).click();

  await resume.waitFor({ state: 'detached' });
  await page.getByRole('alert').filter({ hasText: '浏览器连接中断' }).waitFor();
  await page.getByRole('button', { name: '立即运行' }).waitFor();
  assert.equal(await page.getByRole('button', { name: '核对并继续' }).count(), 0);
  await page.getByRole('cell', { name: '执行失败' }).waitFor();
  const {
    items: [run],
  } = await call('GET', `${TASKS}/${local.id}/runs`);
  assert.equal(run.state, 'failed');
  assert.equal(await page.getByRole('status').filter({ hasText: '任务已暂停' }).count(), 0);
  await session.shot('failed-resume-run-over');
});

test('a scheduled local task that pauses is handed over by the frame and resumed on its account', async (t) => {
  const { owner, accountId, check, call } = await organisation();
  const task = await scheduledTask(call, accountId, check.id);
  const {
    items: [due],
  } = await call('GET', `${TASKS}/due`);
  assert.equal(due.id, task.id);
  const session = await suite.open(t, { navigate: false, storage: signedInAs(owner), label: 'scheduled' });
  const { page, bridge } = session;
  scriptLocalRoad(bridge);
  bridge.answer('start_account', { hold: true }).answer('stop_account', { hold: true });
  await session.goto('/accounts');

  const start = await bridge.held('start_account');
  start.release({ value: snapshotOf(accountId, start.args.request.lease, 'running') });
  const notice = page.getByRole('status').filter({ hasText: '计划任务已暂停：任务需要人工接管当前账号浏览器' });
  await notice.waitFor();
  await session.shot('scheduled-run-paused-notice');
  await notice.getByRole('button', { name: '查看并继续' }).click();
  await session.waitForRoute(`/accounts/${accountId}?tab=automation`);
  await page.getByRole('button', { name: '核对并继续' }).click();
  await page.getByRole('dialog', { name: '继续执行' }).getByRole('button', { name: '已核对，继续执行' }).click();
  const stop = await bridge.held('stop_account');
  stop.release({ value: snapshotOf(accountId, stop.args.lease, 'stopped') });
  await page.getByRole('cell', { name: '已完成' }).waitFor();
  await notice.waitFor({ state: 'detached' });
  await session.shot('scheduled-run-resumed');

  assert.deepEqual(await sent('POST', `${TASKS}/${task.id}/runs`), [{ requestId: due.scheduledRequestId }]);
  assert.deepEqual((await call('GET', `${TASKS}/due`)).items, []);
});

test('a scheduled run that fails: its notice floats over the page and can be closed, the history shows the end by itself', async (t) => {
  const { owner, accountId, check, call } = await organisation();
  const task = await scheduledTask(call, accountId, check.id);
  const session = await suite.open(t, { navigate: false, storage: signedInAs(owner), label: 'scheduled-failure' });
  const { page, bridge } = session;
  scriptLocalRoad(bridge);
  bridge.answer('start_account', { hold: true });
  await session.goto(`/accounts/${accountId}?tab=automation`);
  const start = await bridge.held('start_account');
  assert.equal(start.args.request.accountId, accountId);

  // The task says that this computer runs it now, and the history read meanwhile shows it under way.
  const running = page.getByRole('status').filter({ hasText: '计划任务正在本机执行…' });
  await running.waitFor();
  // Meanwhile the task offers no run of its own: it would find the account in use and stay pending.
  assert.equal(await page.getByRole('button', { name: '立即运行' }).isDisabled(), true);
  await session.shot('scheduled-run-running');
  await page.getByRole('button', { name: '刷新', exact: true }).click();
  await page.getByRole('cell', { name: '等待执行' }).waitFor();
  const add = page.getByRole('button', { name: '添加自动化' });
  const before = await add.boundingBox();

  start.release({ reject: { code: 'BROWSER_START_FAILED', message: '浏览器启动失败' } });
  const notice = page.getByRole('status').filter({ hasText: '计划任务执行失败：' });
  await notice.waitFor();
  await page.getByRole('cell', { name: '执行失败' }).waitFor();
  assert.equal(await page.getByRole('cell', { name: '等待执行' }).count(), 0);
  assert.deepEqual(await add.boundingBox(), before, 'the notice moves nothing on the page');
  assert.equal(await running.count(), 0);
  await page.getByRole('button', { name: '立即运行', disabled: false }).waitFor();
  await session.shot('scheduled-run-failed-notice');

  await notice.getByRole('button', { name: '关闭任务提示' }).click();
  await notice.waitFor({ state: 'detached' });
  assert.deepEqual(await add.boundingBox(), before);
  assert.equal((await sent('POST', `${TASKS}/${task.id}/runs`)).length, 1);
  await session.shot('scheduled-run-notice-closed');
});

/**
 * The account's tab with a cloud task chosen: `openTask` chooses it (again,
 * after the tab was left), `leaveAndReturn` goes to the account list and back
 * in the same page.
 */
async function cloudTaskTab(t, label) {
  const { owner, accountId, task, call } = await organisation();
  const cloud = await task({ executionTarget: 'cloud' });
  const tab = `/accounts/${accountId}?tab=automation`;
  const session = await suite.open(t, { route: tab, storage: signedInAs(owner), label });
  const { page, bridge } = session;
  bridge.answerPaths(FOLDERS).answer('get_local_runtime_state', { value: [] });
  const openTask = async () => {
    await page
      .getByRole('complementary', { name: /已配置脚本/ })
      .getByRole('button', { name: /发布笔记/ })
      .click();
    await page.getByText('云端执行').waitFor();
  };
  const leaveAndReturn = async () => {
    await session.goto('/accounts');
    await page.getByRole('heading', { name: '全部账号' }).waitFor();
    await session.goto(tab);
    await openTask();
  };
  await openTask();
  return { session, page, call, openTask, leaveAndReturn, runs: `${TASKS}/${cloud.id}/runs` };
}

test('writes whose answer was lost are told as unknown: the list read again shows the added task, and "立即运行" again asks for the same run', async (t) => {
  const { owner, accountId, check, task, call } = await organisation();
  const cloud = await task({ executionTarget: 'cloud' });
  const UNKNOWN = '操作结果未知，请刷新列表确认后再重试';
  // The service stores the write, then its answer is cut after the head.
  const lost = { route: true, dropAfterBytes: 1 };
  const session = await suite.open(t, {
    route: `/accounts/${accountId}?tab=automation`,
    storage: signedInAs(owner),
    label: 'lost-answers',
  });
  const { page, bridge } = session;
  bridge.answerPaths(FOLDERS).answer('get_local_runtime_state', { value: [] });
  const list = page.getByRole('complementary', { name: /已配置脚本/ });
  await page.getByText('1 项配置 · 选择脚本查看执行历史').waitFor();

  await suite.standin.queue('POST', TASKS, lost);
  await page.getByRole('button', { name: '添加自动化' }).click();
  const dialog = page.getByRole('dialog', { name: '添加自动化' });
  await dialog.getByRole('button', { name: /选择脚本/ }).click();
  await page.getByRole('option', { name: /人工核对/ }).click();
  await dialog.getByText('该脚本包含人工接管，仅支持当前电脑').waitFor();
  await dialog.getByRole('button', { name: '添加到账号' }).click();
  await dialog.getByText(UNKNOWN).waitFor();
  // The list is read again: it shows the task the service stored, once.
  await page.getByText('2 项配置 · 选择脚本查看执行历史').waitFor();
  await list.getByRole('button', { name: /人工核对/ }).waitFor();
  await session.shot('added-task-answer-lost');
  const ofCheck = (entries) => entries.filter((entry) => entry.scriptId === check.id).length;
  assert.equal(ofCheck(await sent('POST', TASKS)), 1);
  assert.equal(ofCheck((await call('GET', `${TASKS}?accountId=${accountId}`)).items), 1);
  await dialog.getByRole('button', { name: '取消' }).click();

  await list.getByRole('button', { name: /发布笔记/ }).click();
  await page.getByText('云端执行').waitFor();
  await page.getByText('暂无执行记录').waitFor();
  const runs = `${TASKS}/${cloud.id}/runs`;
  await suite.standin.queue('POST', runs, lost);
  const runNow = page.getByRole('button', { name: '立即运行' });
  await runNow.click();
  await page.getByText(UNKNOWN).waitFor();
  await page.getByRole('cell', { name: '等待执行' }).waitFor();
  await session.shot('run-now-answer-lost');
  await runNow.click();
  await settlesTo(async () => (await sent('POST', runs)).length, 2, 'the second press sent');
  await settlesTo(() => page.getByText(UNKNOWN).count(), 0, 'the answer of the second press shown');
  const [first, second] = await sent('POST', runs);
  assert.equal(second.requestId, first.requestId);
  assert.equal((await call('GET', runs)).items.length, 1);
  await page.getByRole('cell', { name: '等待执行' }).waitFor();
  assert.equal(await page.getByRole('cell', { name: '等待执行' }).count(), 1);
  await session.shot('run-now-one-run');
});

test('a parameter file picked again after its upload failed resumes the same media; another file is a new one', async (t) => {
  const { owner, accountId, call } = await organisation();
  const assetGraph = { ...POST_GRAPH, inputs: [{ key: 'cover', label: '封面图', type: 'asset', required: true }] };
  await call('POST', '/api/v1/automation/scripts', { name: '上传封面', platform: 'tiktok', graph: assetGraph });
  // Files on disk: picked again, a file is the same file (its name, size, type and change time).
  const folder = mkdtempSync(path.join(tmpdir(), 'ostrelin-pages-asset-'));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  const [cover, other] = ['cover.png', 'other.png'].map((name, salt) => {
    const file = path.join(folder, name);
    writeFileSync(file, pngFile(name, 3, 3, salt).buffer);
    return file;
  });
  const session = await suite.open(t, { route: `/accounts/${accountId}?tab=automation`, storage: signedInAs(owner), label: 'asset-retry' });
  const { page } = session;
  let failTransfer = true;
  await page.route('**/storage/media-uploads/**', (route) => {
    if (route.request().method() === 'OPTIONS' || !failTransfer) return route.fallback();
    failTransfer = false;
    return route.fulfill({ status: 500, headers: { 'access-control-allow-origin': '*' }, body: '' });
  });
  await page.getByRole('button', { name: '添加自动化' }).click();
  const dialog = page.getByRole('dialog', { name: '添加自动化' });
  await dialog.getByRole('button', { name: /选择脚本/ }).click();
  await page.getByRole('option', { name: /上传封面/ }).click();
  const picker = dialog.locator('input[type=file]');
  await picker.setInputFiles(cover);
  await dialog.getByText('素材上传失败（500），请重试').waitFor();
  await session.shot('asset-upload-failed');
  await picker.setInputFiles(cover);
  await dialog.getByText('已选择：cover.png').waitFor();
  await picker.setInputFiles(other);
  await dialog.getByText('已选择：other.png').waitFor();
  const starts = (await suite.standin.received('/api/v1/content-media/uploads')).map((r) => JSON.parse(r.body).id);
  assert.equal(starts.length, 3);
  assert.equal(starts[1], starts[0], 'the retry resumes the same media');
  assert.notEqual(starts[2], starts[0], 'another file is another media');
});

test('"立即运行" after a lost answer, the tab left and opened again: the second press asks for the same run, so there is one', async (t) => {
  const { session, page, call, leaveAndReturn, runs } = await cloudTaskTab(t, 'run-again-after-leaving');
  const UNKNOWN = '操作结果未知，请刷新列表确认后再重试';
  await suite.standin.queue('POST', runs, { route: true, dropAfterBytes: 1 });
  await page.getByRole('button', { name: '立即运行' }).click();
  await page.getByText(UNKNOWN).waitFor();

  // Away to the account list and back, in the same page (no reload: the mark stays).
  await page.evaluate(() => (window.stayedInPage = true));
  await leaveAndReturn();
  assert.equal(await page.evaluate(() => window.stayedInPage), true);
  await page.getByRole('button', { name: '立即运行' }).click();
  await settlesTo(async () => (await sent('POST', runs)).length, 2, 'the second press sent');
  const [first, second] = await sent('POST', runs);
  assert.equal(second.requestId, first.requestId);
  await settlesTo(async () => (await call('GET', runs)).items.length, 1, 'one run stored');
  await session.shot('run-again-after-leaving');
});

test("a task's history is the service's whole answer: 25 runs are counted and paged, not cut at a first page", async (t) => {
  const { owner, accountId, task, call } = await organisation();
  const cloud = await task({ executionTarget: 'cloud' });
  const runs = `${TASKS}/${cloud.id}/runs`;
  for (let n = 0; n < 25; n++) await call('POST', runs, { requestId: randomUUID() });
  assert.equal((await call('GET', runs)).items.length, 25, 'the history endpoint is unpaged');
  const session = await suite.open(t, { navigate: false, storage: signedInAs(owner), label: 'history-25' });
  session.bridge.answerPaths(FOLDERS).answer('get_local_runtime_state', { value: [] });
  await session.goto(`/accounts/${accountId}?tab=automation`);
  await session.page.getByText('执行历史 25 条').waitFor();
});

test('a task with 5,000 runs: one page of its history is drawn, and a run opens, closes and the history pages as with a few', async (t) => {
  const { open } = await runHistory(suite);
  const { session, page, actions, back } = await open(t, 5_000);
  for (const [action, done] of Object.values(actions)) {
    await action();
    await done();
  }
  await back();
  // What is drawn is one page of the history, whatever its length.
  assert.ok((await page.getByRole('button', { name: '查看详情' }).count()) <= 50, 'more than a page of rows drawn');
  await session.shot('history-5000');
});

test('"立即运行" keeps its request id through a lost answer, a proxy\'s 503 page and the service\'s 429: every press asks for the same run, so there is one', async (t) => {
  const { session, page, call, runs } = await cloudTaskTab(t, 'run-undecided');
  const runNow = page.getByRole('button', { name: '立即运行' });
  const undecided = [
    ['the answer lost after the run was stored', { route: true, dropAfterBytes: 1 }],
    [
      "a proxy's 503 page",
      { status: 503, headers: { 'content-type': 'text/html' }, body: '<html><h1>503 Service Unavailable</h1></html>' },
    ],
    ["the service's 429", { status: 429, json: { message: '请求过于频繁，请稍后再试' } }],
  ];
  for (const [what, answer] of undecided) {
    const before = (await sent('POST', runs)).length;
    await suite.standin.queue('POST', runs, answer);
    await runNow.click();
    await settlesTo(async () => (await sent('POST', runs)).length, before + 1, `the press after ${what} sent`);
    await page.getByRole('alert').first().waitFor();
    await settlesTo(() => runNow.isEnabled(), true, `立即运行 offered again after ${what}`);
  }
  await session.shot('run-now-undecided');
  await runNow.click();
  await settlesTo(async () => (await sent('POST', runs)).length, 4, 'the last press sent');
  const ids = (await sent('POST', runs)).map((body) => body.requestId);
  assert.deepEqual(new Set(ids).size, 1, `one request id for every press: ${ids}`);
  await settlesTo(async () => (await call('GET', runs)).items.length, 1, 'one run stored');
  await settlesTo(() => page.getByRole('cell', { name: '等待执行' }).count(), 1, 'the one run shown');

  // The run decided, the next press is a new run.
  await runNow.click();
  await settlesTo(async () => (await call('GET', runs)).items.length, 2, 'a second run stored');
  assert.notEqual((await sent('POST', runs)).at(-1).requestId, ids[0]);
});

test('"立即运行" whose run is still under way when the tab is left and opened again waits for it there: nothing is sent twice', async (t) => {
  const { session, page, call, leaveAndReturn, runs } = await cloudTaskTab(t, 'run-under-way-again');
  // The service stores the run and answers 6 s later.
  await suite.standin.queue('POST', runs, { route: true, delayMs: 6_000 });
  await page.getByRole('button', { name: '立即运行' }).click();
  await settlesTo(async () => (await sent('POST', runs)).length, 1, 'the run asked for');
  await leaveAndReturn();
  const waiting = page.getByRole('button', { name: '执行中…' });
  await waiting.waitFor();
  assert.equal(await waiting.isDisabled(), true);
  await session.shot('run-under-way-again');
  await page.getByRole('button', { name: '立即运行' }).waitFor({ timeout: 15_000 });
  await page.getByRole('cell', { name: '等待执行' }).waitFor();
  assert.equal((await sent('POST', runs)).length, 1);
  assert.equal((await call('GET', runs)).items.length, 1);
});
