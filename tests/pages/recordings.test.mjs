// The recordings page in the desktop window (fake bridge for the shell's
// recordings and runtimes) against the stand-in: a paging answer that does
// not advance, the listing of this machine's recordings (account by account
// when the shell refuses the empty account id), which of them are uploaded
// with their generated graph, a failed upload kept as "等待同步", and deleting
// (the local document before the service's record); then the new-recording
// dialog arming a recorder in an agent-mode start, and the recording editor
// saving a draft and generating a script.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { beforeEach, test } from 'node:test';

import { NOTHING_LOCAL } from './harness/bridge.mjs';
import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { recordingRecord } from './harness/records.mjs';
import { pageSuite } from './harness/suite.mjs';
import { eventually, settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
const RECORDINGS = '/api/v1/automation/recordings';
const FOLDERS = { appData: '/home/pages/.local/share/com.ostrelin.desktop', download: '/home/pages/Downloads' };

let organization;
let owner;
let accounts;

beforeEach(async () => {
  await suite.standin.reset();
  ({
    organization,
    users: { owner },
  } = await seedOrganisation(suite.standin));
  ({ accounts } = await suite.standin.seed({
    accounts: [
      { organizationId: organization.id, displayName: '店铺一号', platform: 'TikTok' },
      { organizationId: organization.id, displayName: '店铺二号', platform: 'TikTok', state: 'in_use' },
      { organizationId: organization.id, displayName: '店铺三号', platform: '小红书', state: 'recovering' },
    ],
  }));
});

const click = (id, selector) => ({ id, action: 'click', target: { selector, path: [], name: selector, candidates: [selector] } });
const localRecording = (accountId, name, fields) => ({
  id: randomUUID(),
  accountId,
  name,
  platform: 'TikTok',
  sessionId: randomUUID(),
  events: [click('e1', '#a')],
  state: 'completed',
  ...fields,
});
const serviceRecording = (accountId, name, fields) =>
  recordingRecord(organization.id, { accountId, name, events: [click('e1', '#a')], ...fields });
const rowOf = (page, name) => page.locator('tbody tr', { hasText: name });
const stateOf = (page, name) => rowOf(page, name).locator('td').nth(3).innerText();
/** How far under the toolbar the table starts. */
async function tableGap(page) {
  const bar = await page.locator('.page-toolbar').boundingBox();
  return (await page.locator('main table').boundingBox()).y - (bar.y + bar.height);
}

test('loading checks the paging, uploads finished local recordings once, keeps failed uploads and deletes local first', async (t) => {
  const [first, second] = accounts;
  const runningSession = randomUUID();
  const uploaded = localRecording(first.id, '本机完成的录制', {
    events: [{ id: 'n1', action: 'navigate', url: 'http://127.0.0.1/form' }, click('c1', '#send')],
  });
  const failing = localRecording(first.id, '上传失败的录制');
  const stillRecording = localRecording(second.id, '仍在录制', { state: 'interrupted', sessionId: runningSession });
  const emptyInterrupted = localRecording(first.id, '空的中断录制', { state: 'interrupted', events: [] });
  const known = serviceRecording(first.id, '服务端已有录制');
  const alreadyUploaded = localRecording(first.id, known.name, { id: known.id });
  // 21 records: the stand-in's pages of 20 are followed by "nextOffset".
  const older = Array.from({ length: 20 }, (_, index) =>
    serviceRecording(first.id, `历史录制 ${String(index + 1).padStart(2, '0')}`, {
      updatedAt: `2026-02-${String(index + 1).padStart(2, '0')}T08:00:00.000Z`,
    }),
  );
  const droppedOnService = serviceRecording(first.id, '服务端空中断', { state: 'interrupted', events: [] });
  await suite.standin.data({ automationRecordings: [known, ...older, droppedOnService] });
  await suite.standin.queue('GET', RECORDINGS, { json: { items: [], hasMore: true, nextOffset: 0 } });
  await suite.standin.queue('PUT', RECORDINGS, { status: 503, json: { message: '服务暂不可用' } });

  const local = [failing, stillRecording, emptyInterrupted, alreadyUploaded, uploaded];
  const session = await suite.open(t, {
    navigate: false,
    storage: signedInAs(owner),
    answers: {
      get_local_runtime_state: {
        value: [{ accountId: second.id, status: 'running', leaseId: 'l2', sessionId: runningSession, fencingToken: 1 }],
      },
      list_local_automation_recordings: [
        { reject: { code: 'RECORDING_ERROR', message: 'invalid length: found 0' } },
        { compute: (args) => local.filter((recording) => recording.accountId === args.accountId) },
      ],
    },
  });
  const { page, bridge } = session;
  await session.goto('/automation/recordings');

  await page.getByText('录制记录分页响应无效，请重试').waitFor();
  await page.getByText('录制记录未能加载').waitFor();
  assert.equal(bridge.calls('list_local_automation_recordings').length, 0);
  await session.shot('paging-answer-not-advancing');

  await page.getByRole('button', { name: '重新加载' }).click();
  await page.getByText('23 条录制').waitFor();
  const listings = bridge.calls('list_local_automation_recordings').map((call) => call.args);
  assert.deepEqual(listings[0], { organizationId: organization.id, userId: owner.id, accountId: '' });
  // Every operable account once; the recovering one too (operable, merely not startable).
  assert.deepEqual(
    listings
      .slice(1)
      .map((args) => args.accountId)
      .sort(),
    accounts.map((account) => account.id).sort(),
  );

  // The local records' uploads may still be under way once the list shows.
  const putsOf = (requests) => requests.filter((request) => request.path === RECORDINGS && request.method === 'PUT');
  const puts = await suite.standin.waitForReceived((requests) => putsOf(requests).length >= 2 && putsOf(requests), 'the two uploads');
  assert.deepEqual(
    puts.map((request) => JSON.parse(request.body).name),
    [failing.name, uploaded.name],
  );
  const body = JSON.parse(puts[1].body);
  assert.deepEqual(Object.keys(body).sort(), ['accountId', 'events', 'graph', 'id', 'name', 'platform', 'state']);
  assert.deepEqual(
    body.graph.nodes.map((node) => [node.id, node.type, node.next]),
    [
      ['recorded_1', 'browser.navigate', { success: 'recorded_2' }],
      ['recorded_2', 'browser.click', { success: 'end' }],
      ['end', 'flow.end', {}],
    ],
  );
  const offsets = (await suite.standin.received(RECORDINGS)).filter((request) => request.method === 'GET').map((request) => request.query);
  assert.deepEqual(offsets, ['offset=0', 'offset=0', 'offset=20']);

  await settlesTo(() => stateOf(page, uploaded.name), '录制完成');
  await settlesTo(() => stateOf(page, failing.name), '等待同步');
  assert.match(await rowOf(page, failing.name).innerText(), /本地录制/);
  assert.equal(await rowOf(page, stillRecording.name).count(), 0);
  assert.equal(await rowOf(page, emptyInterrupted.name).count(), 0);
  assert.equal(await rowOf(page, droppedOnService.name).count(), 0);
  assert.equal(await rowOf(page, known.name).count(), 1);
  assert.equal(await page.getByText('每页 10 条 · 第 1 / 3 页').count(), 1);
  await session.shot('local-and-service-recordings');
  // With nothing to tell, the table follows the toolbar with no empty band between.
  assert.ok((await tableGap(page)) <= 30, `the table starts ${await tableGap(page)} px under the toolbar`);

  // Filtering works on the loaded list; a page past the last moves back.
  await page.getByRole('button', { name: '下一页' }).click();
  await page.getByRole('button', { name: '下一页' }).click();
  await page.getByText('第 3 / 3 页').waitFor();
  await page.getByRole('searchbox', { name: '搜索录制名称或平台' }).fill('历史录制 0');
  await page.getByText('每页 10 条 · 第 1 / 1 页').waitFor();
  assert.equal(await page.locator('tbody tr').count(), 9);
  await page.getByRole('searchbox', { name: '搜索录制名称或平台' }).fill('没有这个');
  await page.getByText('没有符合条件的录制').waitFor();
  await page.getByRole('searchbox', { name: '搜索录制名称或平台' }).fill('上传失败');
  await rowOf(page, failing.name).waitFor();

  // A local-only record: the local document only.
  bridge.answer('delete_local_automation_recording', { value: null });
  await rowOf(page, failing.name).getByRole('button', { name: '删除' }).click();
  await page.getByRole('alertdialog').getByText(`确定删除录制记录“${failing.name}”吗？删除后无法恢复，已保存的脚本不受影响。`).waitFor();
  await page.getByRole('alertdialog').getByRole('button', { name: '删除录制记录' }).click();
  await page.getByText(`录制记录“${failing.name}”已删除`).waitFor();
  // The notice takes a line of its own above the list, over none of it.
  const notice = await page.getByRole('status').filter({ hasText: '已删除' }).boundingBox();
  const below = await page.locator('.message-slot + *').boundingBox();
  assert.ok(notice.y + notice.height <= below.y, 'the notice lies above what follows it');
  assert.deepEqual(
    bridge.calls('delete_local_automation_recording').map((call) => call.args),
    [{ organizationId: organization.id, userId: owner.id, recordingId: failing.id }],
  );

  // A synchronised record: the local document first, then the service's.
  bridge.answer('delete_local_automation_recording', { hold: true });
  await page.getByRole('searchbox', { name: '搜索录制名称或平台' }).fill(uploaded.name);
  await rowOf(page, uploaded.name).getByRole('button', { name: '删除' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: '删除录制记录' }).click();
  const localDelete = await bridge.held('delete_local_automation_recording');
  assert.equal(localDelete.args.recordingId, uploaded.id);
  assert.equal((await suite.standin.received(RECORDINGS + '/' + uploaded.id)).length, 0);
  localDelete.release({ value: null });
  await page.getByText(`录制记录“${uploaded.name}”已删除`).waitFor();
  const deletes = (await suite.standin.received(`${RECORDINGS}/${uploaded.id}`)).map((request) => request.method);
  assert.deepEqual(deletes, ['DELETE']);
  await page.getByText('没有符合条件的录制').waitFor();
  await session.shot('recording-deleted');
});

test('a recording the recorder ended itself tells why under its state; one the person ended tells nothing more', async (t) => {
  const [first] = accounts;
  const limit = '录制已达上限，之后的操作未记录';
  const ended = { id: 'end', action: 'recordingEnded', issue: limit };
  const atLimit = serviceRecording(first.id, '已上传的上限录制', { events: [click('e1', '#a'), ended] });
  const local = localRecording(first.id, '本机达到上限的录制', { events: [click('e1', '#a'), ended] });
  const finished = serviceRecording(first.id, '正常结束的录制');
  await suite.standin.data({ automationRecordings: [atLimit, finished] });
  await suite.standin.queue('PUT', RECORDINGS, { status: 503, json: { message: '服务暂不可用' } });
  const session = await suite.open(t, {
    navigate: false,
    storage: signedInAs(owner),
    answers: { ...NOTHING_LOCAL, list_local_automation_recordings: { value: [local] } },
  });
  const { page } = session;
  await session.goto('/automation/recordings');
  await page.getByText('3 条录制').waitFor();
  await settlesTo(
    () => Promise.all([atLimit, local, finished].map((recording) => stateOf(page, recording.name))),
    [`录制完成\n${limit}`, `等待同步\n${limit}`, '录制完成'],
  );
  await session.shot('recording-ended-at-its-limit');
});

test('a new recording starts the chosen account in agent mode and arms its recorder', async (t) => {
  const [first, second, third] = accounts;
  const runtimes = [{ accountId: second.id, status: 'running', leaseId: 'l2', sessionId: randomUUID(), fencingToken: 1 }];
  const session = await suite.open(t, {
    navigate: false,
    storage: signedInAs(owner),
    answers: {
      list_local_automation_recordings: { value: [] },
      prepare_automation_session: { value: 'nonce-1' },
      restore_account_user_data: { value: null },
      configure_media_session: { value: null },
      prepare_browser_extensions: { value: [] },
      wait_automation_session: { value: null },
      renew_account_lease: { value: null },
      arm_automation_recording: { value: 'recording-1' },
    },
  });
  const { page, bridge } = session;
  bridge.answerPaths(FOLDERS).answer('get_local_runtime_state', { compute: () => runtimes });
  bridge.answer('start_account', {
    compute: ({ request }) => {
      runtimes.push({ ...request.lease, accountId: request.accountId, status: 'running' });
      return { ...request.lease, accountId: request.accountId, status: 'running' };
    },
  });
  await session.goto('/automation/recordings');
  const emptyState = page.getByText('还没有录制记录');
  await emptyState.waitFor();
  await page.getByRole('button', { name: '新建录制' }).first().click();
  const dialog = page.getByRole('dialog', { name: '新建录制' });
  await dialog.getByText('选择浏览器环境').waitFor();
  await dialog.getByRole('button', { name: '录制用浏览器环境' }).click();
  const option = (name) => page.getByRole('option', { name: new RegExp(name) });
  await option('店铺三号').waitFor();
  // Each environment says whether it can record once the account states are read.
  await option('店铺一号').filter({ hasText: /可用/ }).waitFor();
  await option('店铺二号')
    .filter({ hasText: /本机浏览器正在运行/ })
    .waitFor();
  await option('店铺三号')
    .filter({ hasText: /待恢复，请先处理账号数据/ })
    .waitFor();
  await settlesTo(() => option('店铺三号').getAttribute('aria-disabled'), 'true', 'a recovering account cannot record');
  await session.shot('new-recording-environments');

  // Running here without this device's lease: stop it first.
  await option('店铺二号').click();
  await dialog.getByRole('button', { name: '打开录制浏览器' }).click();
  await dialog.getByText('请先停止此浏览器，再通过录制入口启动').waitFor();
  assert.equal(bridge.calls('arm_automation_recording').length, 0);

  await dialog.getByRole('button', { name: '录制用浏览器环境' }).click();
  await option('店铺一号').click();
  await dialog.getByRole('button', { name: '打开录制浏览器' }).click();
  await page.getByText('录制浏览器已打开。请在浏览器中开始并结束录制，然后刷新记录。').waitFor();
  await settlesTo(() => dialog.count(), 0, 'the dialog closed');
  const [launch] = bridge.calls('start_account');
  assert.equal(launch.args.request.accountId, first.id);
  assert.match(launch.args.request.automationBootstrapUrl, /bootstrap\.html#nonce-1$/);
  const order = bridge.invocations
    .map((call) => call.name)
    .filter((name) =>
      ['prepare_automation_session', 'start_account', 'wait_automation_session', 'arm_automation_recording'].includes(name),
    );
  // The agent-mode start pairs the extension; the recording waits for that pairing again before it arms.
  assert.deepEqual(order, [
    'prepare_automation_session',
    'start_account',
    'wait_automation_session',
    'wait_automation_session',
    'arm_automation_recording',
  ]);
  assert.deepEqual(bridge.calls('arm_automation_recording')[0].args, {
    accountId: first.id,
    sessionId: launch.args.request.lease.sessionId,
    organizationId: organization.id,
    userId: owner.id,
    name: 'TikTok 操作录制',
    platform: 'TikTok',
  });
  assert.equal(third.state, 'recovering');
  // The note names the account whose browser records.
  const note = page.getByRole('status').filter({ hasText: '录制浏览器已打开' });
  assert.equal(await note.locator('.alert-subject').innerText(), '店铺一号');
  // The note comes after the dialog closed and takes a line of its own above the list, over none of it.
  const [noteBox, emptyBox] = [await note.boundingBox(), await emptyState.boundingBox()];
  assert.ok(noteBox.y + noteBox.height <= emptyBox.y, 'the note lies above the empty list');
  await session.shot('recording-browser-opened');

  // A reload while the browser still runs keeps the note; once it has closed, the next reload drops it.
  // The page's own looks ask for the runtimes too: the refresh is known by its listing of every document.
  const everyDocument = () => bridge.calls('list_local_automation_recordings').filter((call) => call.args.accountId === '').length;
  const refreshes = everyDocument();
  const checks = bridge.calls('get_local_runtime_state').length;
  await page.getByRole('button', { name: '刷新', exact: true }).click();
  await eventually(() => everyDocument() > refreshes, { what: 'the refresh listing every document' });
  await bridge.waitForCalls('get_local_runtime_state', checks + 1);
  assert.equal(await note.count(), 1);
  // While the recording goes on, the page looks at that account's documents alone, now and then: it
  // reads neither every document nor the service's list again.
  const listings = bridge.calls('list_local_automation_recordings').length;
  await bridge.waitForCalls('list_local_automation_recordings', listings + 1);
  const looked = bridge
    .calls('list_local_automation_recordings')
    .slice(listings)
    .map((call) => call.args.accountId);
  assert.ok(
    looked.every((accountId) => accountId === first.id),
    JSON.stringify(looked),
  );
  // The person ends the recording while a "刷新" waits on a slow service: the page's own look finds the
  // recording ended and joins that reload rather than starting a second beside it, so the recording is
  // uploaded once and the note goes when the list holds it.
  await suite.standin.queue('GET', RECORDINGS, { route: true, delayMs: 9000 });
  const readsBefore = (await suite.standin.received(RECORDINGS)).length;
  bridge.answer('list_local_automation_recordings', {
    compute: (args) =>
      args.accountId === first.id || args.accountId === ''
        ? [localRecording(first.id, 'TikTok 操作录制', { id: 'recording-1', sessionId: launch.args.request.lease.sessionId })]
        : [],
  });
  await page.getByRole('button', { name: '刷新', exact: true }).click();
  await page
    .getByRole('cell', { name: /TikTok 操作录制/ })
    .first()
    .waitFor({ timeout: 30000 });
  const since = (await suite.standin.received(RECORDINGS)).slice(readsBefore);
  assert.deepEqual(
    since.map((request) => [request.method, request.query]),
    [
      ['GET', 'offset=0'],
      ['PUT', ''],
    ],
  );
  await note.waitFor({ state: 'detached' });
  await session.shot('recording-note-gone-after-recording-ended');
});

test('the editor reads a failed catalogue again, saves a repaired draft and generates a script from it', async (t) => {
  const [first] = accounts;
  const events = [
    { id: 'n1', action: 'navigate', url: 'https://shop.example/login' },
    {
      id: 'p1',
      action: 'fill',
      target: { selector: '#pw', path: [], name: '密码', candidates: ['#pw'] },
      issue: '敏感输入未记录，请填写参数',
    },
    click('c1', '#login'),
  ];
  const record = serviceRecording(first.id, '登录录制', { events });
  await suite.standin.data({ automationRecordings: [record] });
  const session = await suite.open(t, {
    navigate: false,
    storage: signedInAs(owner),
    answers: NOTHING_LOCAL,
  });
  const { page } = session;
  await session.goto('/automation/recordings');
  // The node catalogue fails at first: the page says why and reads it again with "重试".
  const settle = await suite.standin.failNext('GET', '/api/v1/automation/node-types', {
    status: 503,
    json: { message: '节点目录暂时不可用' },
  });
  await rowOf(page, record.name).getByRole('button', { name: '编辑记录' }).click();
  await session.waitForRoute(`/automation/recordings/${record.id}`);
  await page.getByText('节点目录暂时不可用').waitFor();
  await settle();
  await session.shot('editor-catalogue-failed');
  await page.getByRole('button', { name: '重试' }).click();
  await page.getByRole('heading', { name: '编辑录制' }).waitFor();
  // The record has no graph of its own: it is generated from its events.
  await page.getByText('还有 1 个节点需要处理').waitFor();
  await page.locator('.react-flow__node', { hasText: '密码' }).waitFor();
  const generate = page.getByRole('button', { name: '生成脚本' });
  assert.equal(await generate.isDisabled(), true);
  await session.shot('editor-with-marked-node');

  await page.locator('.react-flow__node', { hasText: '密码' }).click();
  await page.getByLabel('内容', { exact: true }).fill('$input.password');
  await page.getByText('完成调整后即可生成脚本，草稿可随时保存。').waitFor();
  await page.getByLabel('录制名称', { exact: true }).fill('登录脚本');

  await page.getByRole('button', { name: '返回录制记录' }).click();
  const leave = page.getByRole('alertdialog', { name: '放弃未保存的修改？' });
  await leave.getByText('已保存的录制记录会保留，本次尚未保存的编辑将被放弃。').waitFor();
  await leave.getByRole('button', { name: '取消' }).click();

  const nameField = page.getByLabel('录制名称', { exact: true });
  const before = await nameField.boundingBox();
  await page.getByRole('button', { name: '保存草稿' }).click();
  await page.getByText('录制草稿已保存').waitFor();
  // The notice has a line of its own: the fields under it stay where they were.
  await settlesTo(() => nameField.boundingBox(), before, 'the name field where it was');
  const [put] = (await suite.standin.received(RECORDINGS)).filter((request) => request.method === 'PUT');
  const saved = JSON.parse(put.body);
  assert.equal(saved.name, '登录脚本');
  const fill = saved.graph.nodes.find((node) => node.id === 'recorded_2');
  assert.equal(fill.config.value, '$input.password');
  assert.equal(fill.config.recordingIssue, undefined);

  await generate.click();
  const script = await suite.standin.waitForReceived(
    (requests) => requests.find((request) => request.method === 'POST' && request.path === '/api/v1/automation/scripts'),
    'the new script',
  );
  assert.deepEqual(Object.keys(JSON.parse(script.body)).sort(), ['graph', 'name', 'platform']);
  const scripts = await (await suite.standin.service('GET', '/api/v1/automation/scripts', { token: owner.token })).json();
  const [made] = scripts.items.filter((item) => item.name === '登录脚本');
  assert.equal(made.platform, 'TikTok');
  await session.waitForRoute(`/automation/scripts/${made.id}`);
  await session.shot('script-generated');
});
