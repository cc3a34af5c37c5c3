// Automation management against the stand-in: a script's life (create,
// publish a version, copy a public script, delete with the reference check)
// and public submissions (the editor's control, the publish dialog, the
// submissions page).
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { beforeEach, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { eventually, settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
let users;
let accountId;

const graph = (url = 'https://example.com/') => ({
  schemaVersion: 1,
  entry: 'open',
  nodes: [
    { id: 'open', type: 'browser.navigate', version: 1, config: { url }, next: { success: 'end' } },
    { id: 'end', type: 'flow.end', version: 1, config: {}, next: {} },
  ],
});

beforeEach(async () => {
  await suite.standin.reset();
  accountId = randomUUID();
  ({ users } = await seedOrganisation(suite.standin, {
    roles: ['owner'],
    accounts: [{ id: accountId, displayName: '店铺主账号', platform: 'Shopify' }],
  }));
});

async function service(method, path, body) {
  const answer = await suite.standin.service(method, `/api/v1${path}`, { token: users.owner.token, body });
  assert.ok(answer.ok, `${method} ${path}: ${answer.status} ${await answer.clone().text()}`);
  return answer.status === 204 ? null : answer.json();
}

async function open(t, route) {
  const session = await suite.open(t, { navigate: false, storage: signedInAs(users.owner) });
  session.errors = [];
  session.page.on('pageerror', (error) => session.errors.push(String(error)));
  await session.goto(route);
  return session;
}

const requests = async (method, path) => (await suite.standin.received(path)).filter((r) => r.method === method);

test('a new script waits for the node catalogue, then its first view holds every node', async (t) => {
  const session = await open(t, '/automation/scripts');
  const { page } = session;
  let release;
  const arrived = new Promise((resolve) => (release = resolve));
  await page.route('**/api/v1/automation/node-types', async (route) => {
    await arrived;
    await route.continue();
  });
  await page.locator('.automation-state').getByRole('button', { name: '创建脚本' }).click();
  await page.getByRole('heading', { level: 1, name: '创建脚本' }).waitFor();
  await page.getByRole('status').getByText('正在读取节点库…').waitFor();
  // Nothing is judged against a catalogue that has not come yet.
  assert.equal(await page.getByText(/节点类型不可用|处待完善/).count(), 0);
  await session.shot('new-script-reading-catalogue');

  release();
  await page.getByRole('status').getByText('正在读取节点库…').waitFor({ state: 'detached' });
  const nodes = page.locator('.react-flow__node');
  await eventually(async () => (await nodes.count()) === 3, { what: 'the three nodes of a new script drawn' });
  // The first view, untouched, shows each node whole.
  const inside = async () => {
    const canvas = await page.locator('.react-flow').boundingBox();
    const boxes = await Promise.all((await nodes.all()).map((node) => node.boundingBox()));
    return boxes.every(
      (box) =>
        box.x >= canvas.x &&
        box.y >= canvas.y &&
        box.x + box.width <= canvas.x + canvas.width &&
        box.y + box.height <= canvas.y + canvas.height,
    );
  };
  await eventually(inside, { what: 'every node inside the first view' });
  await session.shot('new-script-first-view');
});

test('a script is created, published as v2, a public script copied, and a referenced script is not deleted', async (t) => {
  const publicId = randomUUID();
  const { automation } = await suite.standin.data({});
  await suite.standin.data({
    automation: {
      ...(automation ?? { scripts: [], tasks: [], runs: [], nodes: {}, contents: [] }),
      scripts: [
        {
          id: publicId,
          organizationId: null,
          scope: 'public',
          publisher: '社区',
          description: '读取页面主标题',
          versions: [1, 2, 3].map((version) => ({
            version,
            name: '读取标题',
            platform: '通用',
            graph: graph(),
            updatedAt: '2026-03-01T08:00:00Z',
          })),
        },
      ],
    },
  });
  const session = await open(t, '/automation/scripts');
  const { page } = session;
  await page.getByText('还没有组织脚本').waitFor();
  await page.getByRole('button', { name: '公开脚本 1' }).waitFor();
  await page.locator('.automation-state').getByRole('button', { name: '创建脚本' }).click();
  await page.getByRole('heading', { level: 1, name: '创建脚本' }).waitFor();
  await page.getByText('拖动节点编排 · 从节点右侧拖出连线').waitFor();
  // The new graph's two connections (open → wait → end) are drawn before any save.
  await page.waitForFunction(() => document.querySelectorAll('.graph-canvas .react-flow__edge-path').length === 2, null, {
    timeout: 10000,
  });
  await session.shot('new-script-connected');
  const before = await session.historyLength();
  await page.getByLabel('脚本名称').fill('  店铺巡检  ');
  await page.getByRole('button', { name: '适用平台' }).click();
  await page.getByRole('option', { name: '通用' }).click();
  await session.shot('new-script-filled');
  await page.locator('.automation-header-actions').getByRole('button', { name: '创建脚本' }).click();
  await page.getByText('店铺巡检 · v1 已保存').waitFor();
  const created = JSON.parse((await requests('POST', '/api/v1/automation/scripts')).at(-1).body);
  assert.equal(created.name, '店铺巡检');
  await page.waitForFunction(() => /\/automation\/scripts\/[0-9a-f-]{36}$/.test(window.location.hash));
  assert.equal(await session.historyLength(), before, 'the new script replaced the history entry');

  await page.getByLabel('脚本名称').fill('店铺巡检（新版）');
  await page.getByRole('button', { name: '发布新版本' }).click();
  await page.getByText('店铺巡检（新版） · v2 已保存').waitFor();
  await page.getByText('当前 v2 · 修改流程将发布新版本').waitFor();
  await session.shot('script-published-v2');

  // The public script: its view, then "修改并另存" saves through …/copy with the source's version.
  await session.goto(`/automation/scripts/${publicId}`);
  await page.getByRole('heading', { level: 1, name: '读取标题' }).waitFor();
  await page.getByText('社区 提供 · 通用 · v3').waitFor();
  await page.getByText('当前电脑或云端').waitFor();
  await session.shot('public-script-view');
  await page.getByRole('button', { name: '修改并另存' }).click();
  await page.getByText('基于 读取标题 · v3 修改，保存后成为独立的组织脚本。').waitFor();
  await settlesTo(() => page.getByLabel('脚本名称').inputValue(), '读取标题（副本）', 'the copy named after its source');
  await page.locator('.automation-header-actions').getByRole('button', { name: '创建脚本' }).click();
  await page.getByText('读取标题（副本） · v1 已保存').waitFor();
  const copied = JSON.parse((await requests('POST', `/api/v1/automation/scripts/${publicId}/copy`)).at(-1).body);
  assert.deepEqual(
    { name: copied.name, platform: copied.platform, version: copied.version },
    { name: '读取标题（副本）', platform: '通用', version: 3 },
  );

  // A task archived on an account still refers to the first script: no DELETE.
  const scripts = (await service('GET', '/automation/scripts')).items;
  const first = scripts.find((entry) => entry.name === '店铺巡检（新版）');
  const task = await service('POST', '/automation/tasks', {
    accountId,
    scriptId: first.id,
    inputs: {},
    executionTarget: 'local',
    versionPolicy: 'latest',
    scriptVersion: 0,
  });
  const data = await suite.standin.data({});
  data.automation.tasks.find((entry) => entry.id === task.id).state = 'archived';
  await suite.standin.data({ automation: data.automation });

  // The list shows the cached scripts while it reads them again (each saved
  // one in the place the service lists it): act once the reading is done
  // (刷新 is enabled again).
  await session.goto('/automation/scripts');
  await page.locator('.page-toolbar').getByRole('button', { name: '刷新' }).and(page.locator(':enabled')).waitFor();
  const row = page.getByRole('row', { name: /店铺巡检（新版）/ });
  await row.getByRole('button', { name: '删除脚本' }).click();
  const dialog = page.getByRole('dialog', { name: '脚本已被引用' });
  await dialog.getByText('“店铺巡检（新版）”被以下 1 项引用，暂不支持删除。').waitFor();
  await dialog.getByText('状态：已归档').waitFor();
  await dialog.getByText('账号任务 · 店铺巡检（新版） · v2').waitFor();
  await session.shot('delete-refused-references');
  assert.equal((await requests('DELETE', `/api/v1/automation/scripts/${first.id}`)).length, 0);
  await dialog.getByRole('button', { name: '关闭' }).first().click();

  // The copy had no references when checked; the service refuses with 409 and a fresh check lists the new one.
  const copy = scripts.find((entry) => entry.name === '读取标题（副本）');
  assert.equal(copy.sourceScriptId, publicId);
  const copyRow = page.getByRole('row', { name: /读取标题（副本）/ });
  await copyRow.getByText('基于公开脚本修改').waitFor();
  await suite.standin.queue(
    'GET',
    `/api/v1/automation/scripts/${copy.id}/references`,
    { json: { items: [] } },
    {
      json: {
        items: [
          { kind: 'task', id: randomUUID(), name: '读取标题（副本）', version: 1, accountId, accountName: '店铺主账号', state: 'enabled' },
        ],
      },
    },
  );
  await suite.standin.queue('DELETE', `/api/v1/automation/scripts/${copy.id}`, {
    status: 409,
    json: { message: '脚本仍被引用，无法删除' },
  });
  await copyRow.getByRole('button', { name: '删除脚本' }).click();
  const confirm = page.getByRole('alertdialog', { name: '删除脚本“读取标题（副本）”？' });
  await confirm.getByRole('button', { name: '删除脚本' }).click();
  const again = page.getByRole('dialog', { name: '脚本已被引用' });
  await again.getByText('状态：已启用').waitFor();
  assert.equal((await requests('GET', `/api/v1/automation/scripts/${copy.id}/references`)).length, 2);
  await session.shot('delete-conflict-references');
  await again.getByRole('button', { name: '关闭' }).first().click();

  // Unreferenced now: deleted.
  await copyRow.getByRole('button', { name: '删除脚本' }).click();
  await page.getByRole('alertdialog', { name: '删除脚本“读取标题（副本）”？' }).getByRole('button', { name: '删除脚本' }).click();
  await page.getByText('脚本“读取标题（副本）”已删除').waitFor();
  await settlesTo(() => copyRow.count(), 0, 'the deleted copy gone from the list');
  assert.deepEqual(session.errors, []);
});

test('the publication control follows a submission through review; the submissions page pages and steps back', async (t) => {
  const lone = { schemaVersion: 1, entry: 'end', nodes: [{ id: 'end', type: 'flow.end', version: 1, config: {}, next: {} }] };
  const script = await service('POST', '/automation/scripts', { name: '上新流程', platform: '通用', graph: lone });
  const review = (action, note) => suite.standin.request('POST', 'automation-review', { scriptId: script.id, action, note });
  const session = await open(t, `/automation/scripts/${script.id}`);
  const { page } = session;
  const control = page.locator('.publication-control');
  // A lone node is fitted into view without being blown up beyond its natural size.
  await page.locator('.react-flow__node').first().waitFor();
  const scale = await page
    .locator('.react-flow__viewport')
    .evaluate((element) => new DOMMatrixReadOnly(getComputedStyle(element).transform).a);
  assert.ok(scale > 0 && scale <= 1, `canvas zoom ${scale}`);

  await control.getByRole('button', { name: '公开发布' }).click();
  const dialog = page.getByRole('dialog', { name: '公开发布' });
  await dialog.getByText('上新流程 · 通用 · v1').waitFor();
  const submit = dialog.getByRole('button', { name: '提交审核' });
  assert.equal(await submit.isDisabled(), true);
  await dialog.getByLabel('用途与使用说明 *').fill('   ');
  await dialog.getByRole('checkbox').check();
  await settlesTo(() => submit.isDisabled(), true, 'blank text');
  await dialog.getByLabel('用途与使用说明 *').fill('  每天检查上新商品  ');
  await dialog.getByRole('checkbox').uncheck();
  await settlesTo(() => submit.isDisabled(), true, 'not confirmed');
  await dialog.getByRole('checkbox').check();
  await session.shot('publish-dialog-ready');
  await submit.click();
  await page.getByText('公开发布申请已提交，可在公开发布记录中查看审核进度。').waitFor();
  const sent = JSON.parse((await requests('POST', `/api/v1/automation/scripts/${script.id}/public`)).at(-1).body);
  assert.deepEqual(sent, { description: '每天检查上新商品', acknowledged: true });

  const status = control.getByRole('button', { name: '公开状态：待审核' });
  await status.hover();
  await control.getByRole('dialog', { name: '公开发布状态' }).getByText('申请审核中，请等待审核结果').waitFor();
  await session.shot('publication-pending-popover');
  await page.keyboard.press('Escape');

  const shows = async (label, hint) => {
    await page.reload();
    await control.getByRole('button', { name: label }).waitFor();
    await control.getByText(hint).first().waitFor({ state: 'attached' });
  };
  await review('reject', '请补充运行条件');
  await shows('重新提交', '审核意见：请补充运行条件');
  await service('POST', `/automation/scripts/${script.id}/public`, { description: '补充了运行条件', acknowledged: true });
  await review('approve');
  await review('unlist');
  await page.reload();
  await control.getByRole('button', { name: '公开状态：已下架' }).hover();
  await control.getByText('此公开版本已下架').waitFor();
  await session.shot('publication-unlisted');
  await page.getByLabel('脚本名称').fill('上新流程 v2');
  await page.getByRole('button', { name: '发布新版本' }).click();
  await page.getByText('上新流程 v2 · v2 已保存').waitFor();
  await control.getByText('上次提交：v1 · 已下架').waitFor();
  await control.getByRole('button', { name: '公开发布' }).waitFor();

  // Ten more submissions of another script put the pending one of a third on page 2.
  const early = await service('POST', '/automation/scripts', { name: '早期流程', platform: '通用', graph: graph() });
  await service('POST', `/automation/scripts/${early.id}/public`, { description: '最早的申请', acknowledged: true });
  const busy = await service('POST', '/automation/scripts', { name: '批量流程', platform: '通用', graph: graph() });
  for (let version = 1; version <= 10; version += 1) {
    if (version > 1) await service('PUT', `/automation/scripts/${busy.id}`, { name: '批量流程', graph: graph() });
    await service('POST', `/automation/scripts/${busy.id}/public`, { description: `第 ${version} 版`, acknowledged: true });
    await suite.standin.request('POST', 'automation-review', { scriptId: busy.id, action: 'reject', note: `意见 ${version}` });
  }
  await session.goto('/automation/publications');
  await page.getByText('本页 10 条记录').waitFor();
  await page.getByRole('button', { name: '下一页' }).click();
  await page.getByText('每页 10 条 · 第 2 页').waitFor();
  const row = page.locator('.submission-row', { hasText: '早期流程' });
  await row.waitFor();
  await session.shot('submissions-second-page');
  await suite.standin.queue('GET', '/api/v1/automation/public-submissions', { json: { items: [], hasMore: false } });
  await row.getByRole('button', { name: '撤回申请' }).click();
  await page.getByText('每页 10 条 · 第 1 页').waitFor();
  await page.getByText('本页 10 条记录').waitFor();
  // The reload after the withdrawal found page 2 empty (the queued answer) and the page stepped back.
  const reads = (await suite.standin.received('/api/v1/automation/public-submissions')).map((r) =>
    new URLSearchParams(r.query).get('offset'),
  );
  assert.equal(reads.filter((offset) => offset === '10').length, 2);
  await page.locator('.submission-row').nth(9).waitFor();
  assert.equal((await requests('POST', `/api/v1/automation/public-submissions/${early.id}/1/withdraw`)).length, 1);
  await session.shot('submissions-stepped-back');
  assert.deepEqual(session.errors, []);
});

test('a submission taken off the public list is marked 已下架 whatever its review state', async (t) => {
  const submission = (name, state, listed) => ({
    scriptId: `script-${name}`,
    name,
    platform: '通用',
    version: 1,
    sourceVersion: 1,
    createdAt: '2026-12-01T08:00:00Z',
    reviewState: state,
    listed,
  });
  await suite.standin.queue('GET', '/api/v1/automation/public-submissions', {
    json: {
      items: [
        submission('已通过下架', 'approved', false),
        submission('已禁用下架', 'disabled', false),
        submission('公开中', 'approved', true),
      ],
      hasMore: false,
    },
  });
  const session = await open(t, '/automation/publications');
  const { page } = session;
  const row = (name) => page.locator('.submission-row', { hasText: name });
  await page.getByText('本页 3 条记录').waitFor();
  assert.equal(await row('已禁用下架').getByText('已下架', { exact: true }).count(), 1);
  assert.equal(await row('已通过下架').getByText('已下架', { exact: true }).count(), 1);
  assert.equal(await row('公开中').getByText('已下架', { exact: true }).count(), 0);
  await session.shot('submissions-unlisted-marked');
});
