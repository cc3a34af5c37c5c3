// Running scripts from the automation pages with the recording fake bridge
// scripted per node: the run dialog's request ids, a pause for a person and
// its resumption; run history over cursors and the run details of seeded
// runs (step order, attempts, durations, deletion).
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { beforeEach, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { eventually, settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
const FOLDERS = { appData: '/home/pages/.local/share/com.ostrelin.desktop', download: '/home/pages/Downloads' };
let organization;
let users;
let accountId;

const node = (id, type, config, next = {}) => ({ id, type, version: 1, config, next });

const GRAPH = {
  schemaVersion: 1,
  entry: 'open',
  inputs: [{ key: 'keyword', label: '关键词', type: 'string', required: true }],
  nodes: [
    node('open', 'browser.navigate', { url: 'https://example.com/' }, { success: 'check' }),
    node('check', 'human.takeover', { reason: '请完成验证码' }, { success: 'end' }),
    node('end', 'flow.end', {}),
  ],
};

beforeEach(async () => {
  await suite.standin.reset();
  accountId = randomUUID();
  ({ organization, users } = await seedOrganisation(suite.standin, {
    accounts: [{ id: accountId, displayName: '店铺主账号', platform: 'Shopify' }],
  }));
});

async function createScript() {
  const answer = await suite.standin.service('POST', '/api/v1/automation/scripts', {
    token: users.owner.token,
    body: { name: '巡检流程', platform: 'Shopify', graph: GRAPH },
  });
  assert.equal(answer.status, 201);
  return answer.json();
}

// The shell as a run needs it; the extension answers per node: the first
// navigation fails, later ones finish.
function scriptShell(bridge) {
  let navigations = 0;
  bridge
    .answerPaths(FOLDERS)
    .answer('get_local_runtime_state', { value: [] })
    .answer('account_has_pending_user_data', { value: false })
    .answer('restore_account_user_data', { value: null })
    .answer('configure_media_session', { value: null })
    .answer('prepare_browser_extensions', { value: [] })
    .answer('prepare_automation_session', { value: 'nonce-1' })
    .answer('wait_automation_session', { value: null })
    .answer('start_account', { compute: (args) => ({ ...args.request.lease, accountId: args.request.accountId, status: 'running' }) })
    .answer('stop_account', { compute: (args) => ({ ...(args.lease ?? {}), accountId, status: 'stopped' }) })
    .answer('clear_media_session', { value: null })
    .answer('commit_account_user_data', { compute: (args) => args.baseRevision + 1 })
    .answer('renew_account_lease', { value: null })
    .answer('execute_automation_node', {
      compute: (args) => {
        const failed = args.node.type === 'browser.navigate' && (navigations += 1) === 1;
        const state = failed || args.node.type === 'browser.screenshot' ? 'failed' : 'finished';
        return {
          kind: 'result',
          sessionId: args.sessionId,
          commandId: args.commandId,
          state,
          errorCode: state === 'failed' ? 'element_not_found' : null,
          output: {},
        };
      },
    });
}

const runRequests = async (scriptId, count) =>
  eventually(
    async () => {
      const sent = (await suite.standin.received(`/api/v1/automation/scripts/${scriptId}/runs`))
        .filter((request) => request.method === 'POST')
        .map((request) => JSON.parse(request.body));
      return sent.length >= count ? sent : null;
    },
    { what: `${count} run request(s)` },
  );

/** Presses the script's "运行" on the scripts list; resolves with its run dialog. */
async function openRunDialog(page) {
  await page
    .getByRole('row', { name: /巡检流程/ })
    .getByRole('button', { name: '运行' })
    .click();
  return page.getByRole('dialog', { name: '运行脚本：巡检流程' });
}

test('a failed script read is read again; a failed run retried keeps its request id, a changed input renews it, and a pause is resumed', async (t) => {
  const script = await createScript();
  const session = await suite.open(t, { navigate: false, storage: signedInAs(users.owner) });
  const { page, bridge } = session;
  scriptShell(bridge);
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await session.goto('/automation/scripts');
  await page.evaluate(() => {
    window.__statuses = [];
    window.addEventListener('ostrelin:automation-status', (event) => window.__statuses.push(event.detail));
  });

  // The script's read fails at first: the dialog says why and reads it again with "重试".
  const settle = await suite.standin.failNext('GET', `/api/v1/automation/scripts/${script.id}`, {
    status: 503,
    json: { message: '脚本暂时不可用' },
  });
  const dialog = await openRunDialog(page);
  await dialog.getByText('脚本暂时不可用').waitFor();
  await settle();
  await dialog.getByRole('button', { name: '重试' }).click();
  await dialog.getByText('选择浏览器账号，在当前电脑执行 v1。', { exact: false }).waitFor();
  await dialog.getByRole('button', { name: '浏览器账号' }).click();
  await page.getByRole('option', { name: /店铺主账号/ }).click();
  await dialog.getByLabel('关键词 *').fill('帆布包');
  await session.shot('run-dialog-filled');

  await dialog.getByRole('button', { name: '立即运行' }).click();
  await dialog.getByRole('alert').waitFor();
  await session.shot('run-failed');
  await dialog.getByRole('button', { name: '立即运行' }).click();
  let sent = await runRequests(script.id, 2);
  await dialog.getByText('运行未完成：执行失败').waitFor();
  assert.equal(sent.length, 2);
  assert.equal(sent[1].requestId, sent[0].requestId, 'the retry asks for the same run');

  await dialog.getByLabel('关键词 *').fill('帆布包 2');
  await dialog.getByRole('button', { name: '立即运行' }).click();
  await dialog.getByText('请先在此账号浏览器中核对操作结果，再点击“已核对，继续执行”。').waitFor();
  sent = await runRequests(script.id, 3);
  assert.equal(sent.length, 3);
  assert.notEqual(sent[2].requestId, sent[0].requestId, 'changed inputs ask for a new run');
  assert.deepEqual(sent[2].inputs, { keyword: '帆布包 2' });
  const statuses = await page.evaluate(() => window.__statuses);
  assert.equal(statuses.length, 1);
  assert.equal(statuses[0].message, '任务已暂停：任务需要人工接管当前账号浏览器');
  assert.match(statuses[0].pausedRunId, /^[0-9a-f-]{36}$/);
  await session.shot('run-paused');

  await dialog.getByRole('button', { name: '已核对，继续执行' }).click();
  await dialog.getByRole('button', { name: '已核对，继续执行' }).waitFor({ state: 'detached' });
  await dialog.getByRole('button', { name: '立即运行' }).waitFor({ state: 'detached' });
  await dialog.getByRole('button', { name: '查看执行详情' }).click();
  const details = page.getByRole('dialog', { name: '执行详情' });
  await details.locator('.run-details-head').getByText('已完成').waitFor();
  await session.shot('run-completed-details');
  await details.getByText('2 条记录 · 2 条完成').waitFor();
  assert.deepEqual(await details.locator('.run-step .run-state').allTextContents(), ['已完成', '已完成']);
  assert.deepEqual(errors, []);
});

test("a direct run the service has not decided on (its answer lost, then a proxy's 503 page) keeps its request id when the dialog is closed and opened again", async (t) => {
  const script = await createScript();
  const session = await suite.open(t, { navigate: false, storage: signedInAs(users.owner) });
  const { page, bridge } = session;
  scriptShell(bridge);
  await session.goto('/automation/scripts');
  const runs = `/api/v1/automation/scripts/${script.id}/runs`;
  const fill = async (dialog, keyword) => {
    await dialog.getByText('选择浏览器账号，在当前电脑执行 v1。', { exact: false }).waitFor();
    await dialog.getByRole('button', { name: '浏览器账号' }).click();
    await page.getByRole('option', { name: /店铺主账号/ }).click();
    await dialog.getByLabel('关键词 *').fill(keyword);
  };
  const undecided = [
    { route: true, dropAfterBytes: 1 },
    { status: 503, headers: { 'content-type': 'text/html' }, body: '<html>503</html>' },
  ];
  for (const [n, answer] of undecided.entries()) {
    const dialog = await openRunDialog(page);
    await fill(dialog, '帆布包');
    await suite.standin.queue('POST', runs, answer);
    await dialog.getByRole('button', { name: '立即运行' }).click();
    await runRequests(script.id, n + 1);
    await dialog.getByRole('alert').waitFor();
    await dialog.getByRole('button', { name: '关闭', exact: true }).last().click();
    await dialog.waitFor({ state: 'detached' });
  }
  const dialog = await openRunDialog(page);
  await fill(dialog, '帆布包');
  await dialog.getByRole('button', { name: '立即运行' }).click();
  const sent = await runRequests(script.id, 3);
  assert.equal(new Set(sent.map((body) => body.requestId)).size, 1, 'the same run asked for each time');
  await settlesTo(
    async () => (await (await suite.standin.service('GET', `${runs}?limit=20`, { token: users.owner.token })).json()).items.length,
    1,
    'one run stored',
  );
  await session.shot('direct-run-undecided-reopened');
});

test('the run dialog searches the service: of 150 accounts on the platform the 150th is found by name and run', async (t) => {
  const script = await createScript();
  // With the one of every test, 150 accounts on the script's platform; their names sort in creation order.
  const names = Array.from({ length: 149 }, (_, n) => `巡检店铺${String(n + 2).padStart(3, '0')}`);
  const seeded = await suite.standin.seed({
    accounts: names.map((displayName) => ({ organizationId: organization.id, displayName, platform: 'Shopify' })),
  });
  const last = seeded.accounts.at(-1);
  const session = await suite.open(t, { navigate: false, storage: signedInAs(users.owner) });
  const { page, bridge } = session;
  scriptShell(bridge);
  await session.goto('/automation/scripts');
  const dialog = await openRunDialog(page);
  await dialog.getByText('仅展示前 100 项，请搜索具体账号。').waitFor();
  await dialog.getByRole('button', { name: '浏览器账号' }).click();
  assert.equal(await page.getByRole('option').count(), 100);
  await session.shot('run-dialog-first-hundred');

  await page.getByPlaceholder('搜索账号', { exact: true }).fill('巡检店铺150');
  const found = page.getByRole('option', { name: /巡检店铺150/ });
  await found.waitFor();
  const searched = await eventually(
    async () =>
      (await suite.standin.received('/api/v1/accounts')).find(
        (request) => new URLSearchParams(request.query).get('search') === '巡检店铺150',
      ),
    { what: 'the account search' },
  );
  assert.deepEqual(Object.fromEntries(new URLSearchParams(searched.query)), { limit: '100', search: '巡检店铺150', platform: 'Shopify' });
  await session.shot('run-dialog-searched');
  await found.click();
  // The list is the first 100 again once the chooser closes; the choice stays.
  await dialog.getByRole('button', { name: '浏览器账号' }).getByText('巡检店铺150').waitFor();
  await dialog.getByLabel('关键词 *').fill('帆布包');
  await dialog.getByRole('button', { name: '立即运行' }).click();
  const [sent] = await runRequests(script.id, 1);
  assert.equal(sent.accountId, last.id);
  await session.shot('run-dialog-150th-run');

  // Run again, it pauses for a person; reopened from the page's notice, the paused run names its
  // account although that account is not among the first 100 listed.
  await dialog.getByRole('alert').waitFor();
  await dialog.getByLabel('关键词 *').fill('帆布包 2');
  await dialog.getByRole('button', { name: '立即运行' }).click();
  await dialog.getByText('请先在此账号浏览器中核对操作结果，再点击“已核对，继续执行”。').waitFor();
  await dialog.getByRole('button', { name: '关闭' }).first().click();
  await settlesTo(() => dialog.count(), 0, 'the run dialog closed');
  await page.getByRole('button', { name: '继续暂停的运行' }).click();
  await dialog.getByRole('button', { name: '已核对，继续执行' }).waitFor();
  await dialog.getByRole('button', { name: '浏览器账号' }).getByText('巡检店铺150').waitFor();
  await session.shot('paused-run-of-the-150th');
});

const at = (ms) => new Date(Date.UTC(2026, 2, 1, 8, 0, 0) + ms).toISOString();

test('run history pages over cursors; details are read again after a failure, order steps, count attempts, show durations and delete finished runs', async (t) => {
  const script = await createScript();
  const runs = Array.from({ length: 12 }, (_, index) => ({
    id: randomUUID(),
    organizationId: organization.id,
    taskId: randomUUID(),
    accountId,
    accountName: '店铺主账号',
    scriptId: script.id,
    scriptName: '巡检流程',
    scriptVersion: 1,
    displayVersion: 1,
    state: index === 0 ? 'completed' : index === 1 ? 'running' : 'failed',
    stateVersion: 5,
    businessOutcome: index === 0 ? 'succeeded' : 'unknown',
    commitOutcome: index === 0 ? 'succeeded' : 'pending',
    executionTarget: 'local',
    graph: GRAPH,
    inputs: {},
    createdAt: at(-index * 60_000),
    failureScreenshotId: null,
    requestId: randomUUID(),
    direct: true,
    boundLease: null,
  }));
  const record = (nodeId, attempt, state, start, end) => ({
    id: randomUUID(),
    nodeId,
    attempt,
    commandId: randomUUID(),
    state,
    startedAt: at(start),
    endedAt: end === null ? null : at(end),
    errorCode: state === 'failed' ? 'element_not_found' : null,
    output: state === 'finished' ? { title: '店铺首页', exists: true } : {},
  });
  const data = await suite.standin.data({});
  data.automation.runs.push(...runs);
  data.automation.nodes[runs[0].id] = [
    record('end', 1, 'started', 70_000, null),
    record('open', 2, 'finished', 2_000, 63_000),
    record('check', 1, 'finished', 65_000, 65_999),
    record('open', 1, 'failed', 0, 1_500),
  ];
  await suite.standin.data({ automation: data.automation });

  const session = await suite.open(t, { navigate: false, storage: signedInAs(users.owner) });
  const { page } = session;
  await session.goto(`/automation/scripts/${script.id}`);
  await page.getByRole('button', { name: '运行历史' }).click();
  const history = page.getByRole('dialog', { name: '运行历史：巡检流程' });
  // The page line shows at once; the rows once their answer is in.
  await history.getByText('每页 10 条 · 第 1 页').waitFor();
  await history.locator('tbody tr').nth(9).waitFor();
  assert.equal(await history.locator('tbody tr').count(), 10);
  await history.getByRole('button', { name: '下一页' }).click();
  await history.getByText('每页 10 条 · 第 2 页').waitFor();
  await history.locator('tbody tr').nth(2).waitFor({ state: 'detached' });
  await history.locator('tbody tr').nth(1).waitFor();
  assert.equal(await history.locator('tbody tr').count(), 2);
  assert.equal(await history.getByRole('button', { name: '下一页' }).isDisabled(), true);
  await history.getByRole('button', { name: '上一页' }).click();
  await history.getByText('每页 10 条 · 第 1 页').waitFor();
  const limits = (await suite.standin.received(`/api/v1/automation/scripts/${script.id}/runs`)).map((request) => request.query);
  assert.ok(
    limits.every((query) => query.startsWith('limit=10')),
    limits.join(' '),
  );

  // A read of the details that fails says why and is read again with "重试";
  // the running run cannot be deleted.
  const settle = await suite.standin.failNext('GET', `/api/v1/automation/runs/${runs[1].id}`, {
    status: 503,
    json: { message: '执行详情暂时不可用' },
  });
  await history.locator('tbody tr').nth(1).getByRole('button', { name: '查看详情' }).click();
  let details = page.getByRole('dialog', { name: '执行详情' });
  await details.getByText('执行详情暂时不可用').waitFor();
  await settle();
  await session.shot('run-details-failed');
  await details.getByRole('button', { name: '重试' }).click();
  await details.getByText('执行中').first().waitFor();
  assert.equal(await details.getByRole('button', { name: '删除运行记录' }).count(), 0);
  await details.getByRole('button', { name: '关闭' }).last().click();

  await history.locator('tbody tr').first().getByRole('button', { name: '查看详情' }).click();
  details = page.getByRole('dialog', { name: '执行详情' });
  await details.getByText('4 条记录 · 2 条完成').waitFor();
  const steps = await details.locator('.run-step .run-step-meta').allTextContents();
  assert.deepEqual(steps, [
    'open',
    `${new Date(at(0)).toLocaleString('zh-CN', { hour12: false, year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', second: '2-digit' })} · 耗时 1.5 秒`,
    'open · 第 2 次尝试',
    steps[3],
    'check',
    steps[5],
    'end',
    steps[7],
  ]);
  assert.match(steps[3], / · 耗时 1 分 1 秒$/);
  assert.match(steps[5], / · 耗时 999 毫秒$/);
  assert.match(steps[7], / · 耗时 进行中$/);
  await details.getByText('未找到目标页面元素').waitFor();
  await details.getByText('错误码：element_not_found').waitFor();
  await details.getByRole('button', { name: '查看步骤输出' }).first().click();
  await details.getByText('页面标题').waitFor();
  await details.getByText('元素是否存在').waitFor();
  await session.shot('run-details-steps');

  await details.getByRole('button', { name: '删除运行记录' }).click();
  const confirm = page.getByRole('alertdialog', { name: '删除运行记录' });
  await confirm.getByText('此运行记录、步骤结果和关联截图将一并删除，删除后无法恢复。').waitFor();
  await confirm.getByRole('button', { name: '删除记录及截图' }).click();
  await details.waitFor({ state: 'detached' });
  const deleted = (await suite.standin.received(`/api/v1/automation/runs/${runs[0].id}`)).filter((r) => r.method === 'DELETE');
  assert.equal(deleted.length, 1);
  await history
    .getByText(
      new Date(at(-60_000)).toLocaleString('zh-CN', {
        hour12: false,
        year: 'numeric',
        month: '2-digit',
        day: '2-digit',
        hour: '2-digit',
        minute: '2-digit',
        second: '2-digit',
      }),
    )
    .first()
    .waitFor();
  await session.shot('run-deleted-history');
});
