// The service's rules for references, deletion, copies and public submissions
// as the stand-in plays them, through the client.
import { afterAll, beforeAll, expect, it } from 'vitest';

import { tokenStore } from '../../foundation/storage';
import { refusal, seedTeam, startStandinService, type StandinService } from '../../testing/standinService';
import type { AutomationGraph } from '../graph/graphTypes';
import { automationApi } from './automationApi';

const ORG = '6d0c1a2b-1111-4c4c-9d9d-000000000001';
const OWNER = '6d0c1a2b-2222-4c4c-9d9d-000000000002';
const ACCOUNT = '6d0c1a2b-5555-4c4c-9d9d-000000000005';

const graph: AutomationGraph = {
  schemaVersion: 1,
  entry: 'end',
  nodes: [{ id: 'end', type: 'flow.end', version: 1, config: {}, next: {} }],
};

let service: StandinService;

const review = (scriptId: string, action: string, note?: string) => service.control('automation-review', { scriptId, action, note });

beforeAll(async () => {
  service = await startStandinService();
  await seedTeam(
    service,
    ORG,
    { owner: OWNER },
    { accounts: [{ id: ACCOUNT, organizationId: ORG, displayName: '店铺主账号' }] },
    '远航团队',
  );
  tokenStore.save({ token: 'owner' });
});

afterAll(async () => {
  await service?.stop();
});

// Tasks are archived by the tasks area; here the stored task is changed directly.
async function archive(taskId: string) {
  const { automation } = await service.control<{ automation: { tasks: { id: string; state: string }[] } }>('data');
  automation.tasks.find((task) => task.id === taskId)!.state = 'archived';
  await service.control('data', { automation });
}

const create = (name: string) => automationApi.createAutomationScript({ name, platform: '通用', graph });

it('lists tasks in any state and copies as references, and deletes only an unreferenced script', async () => {
  const script = await create('被引用');
  const task = await automationApi.createAutomationTask({
    accountId: ACCOUNT,
    scriptId: script.id,
    inputs: {},
    executionTarget: 'local',
    versionPolicy: 'latest',
    scriptVersion: 0,
  });
  await archive(task.id);
  await automationApi.runAutomationScript(script.id, { accountId: ACCOUNT, scriptVersion: 1, inputs: {}, requestId: crypto.randomUUID() });
  const copy = await automationApi.copyAutomationScript(script.id, { name: '副本', platform: '通用', version: 1, graph });
  expect(copy).toMatchObject({ sourceScriptId: script.id, sourceVersion: 1, scope: 'organization' });

  const { items } = await automationApi.listAutomationScriptReferences(script.id);
  expect(items).toEqual([
    { kind: 'task', id: task.id, name: '被引用', version: 1, accountId: ACCOUNT, accountName: '店铺主账号', state: 'archived' },
    { kind: 'script', id: copy.id, name: '副本', version: 1 },
  ]);
  expect(await refusal(automationApi.deleteAutomationScript(script.id))).toBe(409);
  expect(await refusal(automationApi.deleteAutomationScript(copy.id))).toBe(200);
  expect((await automationApi.listAutomationScripts()).items.some((entry) => entry.id === copy.id)).toBe(false);
});

it('keeps one submission per submitted version, pending until reviewed', async () => {
  const script = await create('发布流程');
  const first = await automationApi.submitPublicScript(script.id, '  用途说明  ');
  expect(first).toMatchObject({ scriptId: script.id, sourceVersion: 1, reviewState: 'pending', description: '用途说明' });
  expect(await refusal(automationApi.submitPublicScript(script.id, '再次提交'))).toBe(409);
  await automationApi.withdrawPublicSubmission(script.id, 1);
  expect(await refusal(automationApi.withdrawPublicSubmission(script.id, 1))).toBe(409);
  await automationApi.submitPublicScript(script.id, '重新提交');
  await review(script.id, 'reject', '请补充运行条件');
  await automationApi.publishAutomationScript(script.id, graph, '发布流程');
  await automationApi.submitPublicScript(script.id, '第二版');
  await review(script.id, 'approve');

  const { items } = await automationApi.listPublicSubmissions(0, { sourceScriptId: script.id });
  expect(items.map((entry) => [entry.sourceVersion, entry.reviewState, entry.reviewNote ?? null])).toEqual([
    [2, 'approved', null],
    [1, 'rejected', '请补充运行条件'],
    [1, 'withdrawn', null],
  ]);
  expect(await refusal(automationApi.submitPublicScript(script.id, '同一版本'))).toBe(409);

  const scripts = (await automationApi.listAutomationScripts()).items;
  expect(scripts.find((entry) => entry.id === script.id)?.isPublicPublished).toBe(true);
  const published = scripts.find((entry) => entry.scope === 'public' && entry.name === '发布流程');
  expect(published).toMatchObject({ publisher: '远航团队', sourceVersion: 2, description: '第二版' });
  expect((await automationApi.listAutomationScriptReferences(script.id)).items.map((entry) => entry.kind)).toEqual(['publication']);
});

it('marks a public script published from a copy of a public script with its origin', async () => {
  const source = await create('社区原版');
  await automationApi.submitPublicScript(source.id, '原版');
  await review(source.id, 'approve');
  const publicSource = (await automationApi.listAutomationScripts()).items.find(
    (entry) => entry.scope === 'public' && entry.name === '社区原版',
  )!;
  const copy = await automationApi.copyAutomationScript(publicSource.id, { name: '改版', platform: '通用', version: 1, graph });
  await automationApi.submitPublicScript(copy.id, '改版说明');
  await review(copy.id, 'approve');
  const published = (await automationApi.listAutomationScripts()).items.find((entry) => entry.scope === 'public' && entry.name === '改版');
  expect(published).toMatchObject({ originScriptId: publicSource.id, originVersion: 1 });
});

it('pages submissions by ten with filters', async () => {
  const script = await create('分页脚本');
  for (let version = 1; version <= 11; version += 1) {
    if (version > 1) await automationApi.publishAutomationScript(script.id, graph, '分页脚本');
    await automationApi.submitPublicScript(script.id, `第 ${version} 版`);
    await review(script.id, version === 3 ? 'reject' : 'approve', version === 3 ? '缺少截图说明' : undefined);
    if (version !== 3) await review(script.id, 'unlist');
  }
  const first = await automationApi.listPublicSubmissions(0, { sourceScriptId: script.id });
  const second = await automationApi.listPublicSubmissions(10, { sourceScriptId: script.id });
  expect([first.items.length, first.hasMore, second.items.length, second.hasMore]).toEqual([10, true, 1, false]);
  expect(first.items[0]).toMatchObject({ sourceVersion: 11, listed: false });
  const rejected = await automationApi.listPublicSubmissions(0, { search: '截图说明', state: 'rejected' });
  expect(rejected.items.map((entry) => entry.sourceVersion)).toEqual([3]);
  expect((await automationApi.listPublicSubmissions(0, { search: '分页', state: 'all' })).items).toHaveLength(10);
});
