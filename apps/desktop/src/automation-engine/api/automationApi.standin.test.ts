// The service's automation rules as the stand-in plays them, through the
// client: roles, idempotency, state versions, legal moves, lease binding,
// graph limits and asset access.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { UnknownOutcome } from '../../api/unknownOutcome';
import { tokenStore } from '../../foundation/storage';
import { refusal, seedTeam, startStandinService, type StandinService } from '../../testing/standinService';
import type { AutomationGraph } from '../graph/graphTypes';
import { NODE_TYPE_LABELS } from '../graph/nodeTypes';
import { automationApi } from './automationApi';

const ORG = '5d0c1a2b-1111-4c4c-9d9d-000000000001';
const OWNER = '5d0c1a2b-2222-4c4c-9d9d-000000000002';
const AUDITOR = '5d0c1a2b-3333-4c4c-9d9d-000000000003';
const MEMBER = '5d0c1a2b-4444-4c4c-9d9d-000000000004';
const ACCOUNT = '5d0c1a2b-5555-4c4c-9d9d-000000000005';
const MEDIA = '5d0c1a2b-6666-4c4c-9d9d-000000000006';
const OTHER_MEDIA = '5d0c1a2b-7777-4c4c-9d9d-000000000007';
const LEASE = { leaseId: 'l1', sessionId: 's1', deviceId: 'd1', fencingToken: 1 };

const graph = (nodes = 1, id = 'end'): AutomationGraph => ({
  schemaVersion: 1,
  entry: id,
  nodes: Array.from({ length: nodes }, (_, index) => ({
    id: index === 0 ? id : `n${index}`,
    type: 'flow.end',
    version: 1,
    config: {},
    next: {},
  })),
});

let service: StandinService;
let scriptId: string;

const as = (token: string) => tokenStore.save({ token });

beforeAll(async () => {
  service = await startStandinService();
  await seedTeam(
    service,
    ORG,
    { owner: OWNER, auditor: AUDITOR, member: MEMBER },
    { accounts: [{ id: ACCOUNT, organizationId: ORG, displayName: '账号', accessRoles: { [MEMBER]: 'viewer' } }] },
  );
  await service.control('data', {
    media: [MEDIA, OTHER_MEDIA].map((id) => ({
      id,
      kind: 'image',
      name: `${id}.png`,
      size: 3,
      mimeType: 'image/png',
      status: 'ready',
      organizationId: ORG,
    })),
    mediaBytes: { [MEDIA]: 'AQID', [OTHER_MEDIA]: 'AQID' },
  });
  as('owner');
  scriptId = (await automationApi.createAutomationScript({ name: '脚本', platform: '通用', graph: graph() })).id;
  await automationApi.publishAutomationScript(scriptId, graph(2), '脚本 2');
});

afterAll(async () => {
  await service?.stop();
});

const directRun = (requestId: string, inputs: Record<string, unknown> = {}) =>
  automationApi.runAutomationScript(scriptId, { accountId: ACCOUNT, scriptVersion: 1, inputs, requestId });

describe('automation service rules', () => {
  it('catalogues the 30 node types the front end knows, each property titled', async () => {
    const { items } = await automationApi.listAutomationNodeTypes();
    expect(items.map((item) => item.type).sort()).toEqual(Object.keys(NODE_TYPE_LABELS).sort());
    for (const item of items) {
      expect(Object.values(item.configSchema.properties).every((property) => typeof property.title === 'string')).toBe(true);
      expect(item.label).toBe(NODE_TYPE_LABELS[item.type]);
    }
  });

  it('keeps versions and answers the latest without a version', async () => {
    expect((await automationApi.getAutomationScript(scriptId, 0)).version).toBe(2);
    expect((await automationApi.getAutomationScript(scriptId, 1)).graph?.nodes).toHaveLength(1);
    expect((await automationApi.listAutomationVersions(scriptId)).items.map((item) => item.version)).toEqual([2, 1]);
    expect(await refusal(automationApi.getAutomationScript(scriptId, 9))).toBe(404);
  });

  it.each([
    ['201 nodes', { name: 'x', platform: '通用', graph: graph(201) }, 422],
    ['an 81-character node id', { name: 'x', platform: '通用', graph: graph(1, 'n'.repeat(81)) }, 422],
    ['a 121-character name', { name: 'x'.repeat(121), platform: '通用', graph: graph() }, 422],
    ['an 81-character platform', { name: 'x', platform: 'p'.repeat(81), graph: graph() }, 422],
    ['200 nodes', { name: 'x'.repeat(120), platform: 'p'.repeat(80), graph: graph(200, 'n'.repeat(80)) }, 200],
  ])('a save with %s answers %i, as validation says', async (_, body, status) => {
    expect((await automationApi.validateAutomationScript(body)).valid).toBe(status === 200);
    expect(await refusal(automationApi.createAutomationScript(body))).toBe(status);
  });

  it('refuses writes of auditors and runs of accounts the caller only views', async () => {
    as('auditor');
    expect(await refusal(automationApi.createAutomationScript({ name: 'x', platform: '通用', graph: graph() }))).toBe(403);
    as('member');
    expect(await refusal(directRun(crypto.randomUUID()))).toBe(403);
    as('owner');
  });

  it('keeps a direct run per request id and refuses the id for other values', async () => {
    const requestId = crypto.randomUUID();
    const first = await directRun(requestId, { a: 1 });
    expect((await directRun(requestId, { a: 1 })).id).toBe(first.id);
    expect(await refusal(directRun(requestId, { a: 2 }))).toBe(409);
    expect(await refusal(automationApi.getAutomationTask(first.taskId))).toBe(200);
    expect((await automationApi.listAccountAutomationTasks(ACCOUNT)).items).toEqual([]);
  });

  it('moves a run only from its current state version, by legal moves, under one lease', async () => {
    const requestId = crypto.randomUUID();
    const run = await directRun(requestId);
    const move = (expectedVersion: number, state: string, lease = LEASE) =>
      automationApi.updateAutomationRun(run.id, { lease, expectedVersion, state, businessOutcome: 'unknown', commitOutcome: 'pending' });
    expect(await refusal(move(run.stateVersion, 'running'))).toBe(409);
    expect(await refusal(automationApi.updateDirectRunStart(run.id, 'another request', run.stateVersion, 'acquiring'))).toBe(409);
    expect(await refusal(automationApi.updateDirectRunStart(run.id, requestId, run.stateVersion + 1, 'acquiring'))).toBe(409);
    const acquiring = await move(run.stateVersion, 'acquiring');
    expect(acquiring).toMatchObject({ state: 'acquiring', stateVersion: run.stateVersion + 1 });
    expect(await refusal(move(run.stateVersion, 'preparing'))).toBe(409);
    expect(await refusal(move(acquiring.stateVersion, 'preparing', { ...LEASE, fencingToken: 2 }))).toBe(409);
    expect(await refusal(automationApi.deleteAutomationRun(run.id))).toBe(409);
    const failed = await move(acquiring.stateVersion, 'failed');
    expect(await refusal(move(failed.stateVersion, 'running'))).toBe(409);
    expect(await refusal(automationApi.deleteAutomationRun(run.id))).toBe(200);
    expect(await refusal(automationApi.getAutomationRun(run.id))).toBe(404);
  });

  it("hands out only assets named by the run's inputs", async () => {
    const run = await directRun(crypto.randomUUID(), { photo: MEDIA, list: [MEDIA] });
    const read = (id: string) =>
      refusal(
        fetch(`https://${__OSTRELIN_SERVICE_HOST__}/api/v1/automation/runs/${run.id}/assets/${id}`, {
          headers: { Authorization: 'Bearer owner' },
        }).then((response) => (response.ok ? response : Promise.reject({ status: response.status }))),
      );
    expect(await read(MEDIA)).toBe(200);
    expect(await read(OTHER_MEDIA)).toBe(404);
  });
});

describe('writes whose answer was cut after the service stored them', () => {
  // The route stores the write; its answer is cut after the head.
  const cutNext = (method: string, path: string) =>
    service.control('answers', { method, path: `/api/v1${path}`, answers: [{ route: true, dropAfterBytes: 1 }] });
  const taskBody = () => ({
    accountId: ACCOUNT,
    scriptId,
    inputs: {},
    executionTarget: 'cloud',
    versionPolicy: 'latest',
    scriptVersion: 0,
  });
  let taskId: string;
  beforeAll(async () => {
    taskId = (await automationApi.createAutomationTask(taskBody())).id;
  });

  it.each([
    [
      'a script',
      'POST',
      () => '/automation/scripts',
      () => automationApi.createAutomationScript({ name: '新脚本', platform: '通用', graph: graph() }),
    ],
    [
      'a new version',
      'PUT',
      () => `/automation/scripts/${scriptId}`,
      () => automationApi.publishAutomationScript(scriptId, graph(3), '脚本 3'),
    ],
    ['a direct run', 'POST', () => `/automation/scripts/${scriptId}/runs`, () => directRun(crypto.randomUUID())],
    ['a task', 'POST', () => '/automation/tasks', () => automationApi.createAutomationTask(taskBody())],
    [
      'a run of a task',
      'POST',
      () => `/automation/tasks/${taskId}/runs`,
      () => automationApi.createAutomationRun(taskId, crypto.randomUUID()),
    ],
  ])('%s fails as of unknown outcome, not as a failure', async (_name, method, path, write) => {
    await cutNext(method, path());
    await expect(write()).rejects.toBeInstanceOf(UnknownOutcome);
  });
});
