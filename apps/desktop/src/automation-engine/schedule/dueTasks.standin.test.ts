// The service's side of scheduled local runs, as the stand-in plays it through
// the client: which tasks are due, the occurrence id they carry, how task
// changes move them, and a cloud task's run left to the service.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { tokenStore } from '../../foundation/storage';
import { seedTeam, startStandinService, type StandinService } from '../../testing/standinService';
import { automationApi } from '../api/automationApi';
import type { AutomationTask } from '../api/records';

const ORG = '6e0c1a2b-1111-4c4c-9d9d-000000000001';
const OWNER = '6e0c1a2b-2222-4c4c-9d9d-000000000002';
const ACCOUNT = '6e0c1a2b-5555-4c4c-9d9d-000000000005';
const LEASE = { leaseId: 'l1', sessionId: 's1', deviceId: 'd1', fencingToken: 1 };
const PAST = '2026-01-01T08:00:00.000Z';
const FUTURE = '2099-01-01T08:00:00.000Z';

let service: StandinService;
let scriptId: string;

beforeAll(async () => {
  service = await startStandinService();
  await seedTeam(service, ORG, { owner: OWNER }, { accounts: [{ id: ACCOUNT, organizationId: ORG, displayName: '账号' }] });
  tokenStore.save({ token: 'owner' });
  const graph = { schemaVersion: 1, entry: 'end', nodes: [{ id: 'end', type: 'flow.end', version: 1, config: {}, next: {} }] };
  scriptId = (await automationApi.createAutomationScript({ name: '脚本', platform: '通用', graph })).id;
});

afterAll(async () => {
  await service?.stop();
});

const newTask = (fields: { scheduledAt?: string; executionTarget?: string }) =>
  automationApi.createAutomationTask({
    accountId: ACCOUNT,
    scriptId,
    inputs: {},
    executionTarget: 'local',
    versionPolicy: 'latest',
    scriptVersion: 0,
    ...fields,
  });

const dueOccurrence = async (task: AutomationTask) =>
  (await automationApi.listDueAutomationTasks()).items.find((item) => item.id === task.id)?.scheduledRequestId;

describe('due automation tasks', () => {
  it('lists only enabled local tasks whose time has passed', async () => {
    const due = await newTask({ scheduledAt: PAST });
    const later = await newTask({ scheduledAt: FUTURE });
    const manual = await newTask({});
    const cloud = await newTask({ scheduledAt: PAST, executionTarget: 'cloud' });
    const paused = await newTask({ scheduledAt: PAST });
    await automationApi.setAutomationTaskState(paused.id, 'paused');
    const ids = (await automationApi.listDueAutomationTasks()).items.map((item) => item.id);
    expect(ids).toContain(due.id);
    expect(ids.filter((id) => [later.id, manual.id, cloud.id, paused.id].includes(id))).toEqual([]);
  });

  it('names an occurrence the same way every time, and anew for a new time', async () => {
    const task = await newTask({ scheduledAt: PAST });
    const first = await dueOccurrence(task);
    expect(first).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-8[0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(await dueOccurrence(task)).toBe(first);
    await automationApi.updateAutomationTask(task.id, {
      versionPolicy: 'latest',
      scriptVersion: 0,
      inputs: {},
      executionTarget: 'local',
      state: 'enabled',
      scheduledAt: '2026-02-01T08:00:00.000Z',
    });
    expect(await dueOccurrence(task)).not.toBe(first);
  });

  it('keeps an occurrence due while its run is under way and drops it once the run has ended', async () => {
    const task = await newTask({ scheduledAt: PAST });
    const occurrence = (await dueOccurrence(task))!;
    const run = await automationApi.createAutomationRun(task.id, occurrence);
    expect((await automationApi.createAutomationRun(task.id, occurrence)).id).toBe(run.id);
    const acquiring = await automationApi.updateAutomationRun(run.id, {
      lease: LEASE,
      expectedVersion: run.stateVersion,
      state: 'acquiring',
      businessOutcome: 'unknown',
      commitOutcome: 'pending',
    });
    expect(await dueOccurrence(task)).toBe(occurrence);
    await automationApi.updateAutomationRun(run.id, {
      lease: LEASE,
      expectedVersion: acquiring.stateVersion,
      state: 'failed',
      businessOutcome: 'failed',
      commitOutcome: 'failed',
    });
    expect(await dueOccurrence(task)).toBeUndefined();
  });

  it("leaves a cloud task's run pending at the service, marked as a cloud run", async () => {
    const task = await newTask({ executionTarget: 'cloud' });
    const run = await automationApi.createAutomationRun(task.id, crypto.randomUUID());
    expect(run).toMatchObject({ state: 'pending', executionTarget: 'cloud', taskId: task.id });
    expect((await automationApi.listAutomationRunsForTask(task.id)).items.map((item) => item.id)).toEqual([run.id]);
  });

  it.each([
    ['an unknown state', { state: 'deleted' }, 400],
    ['a time that is not one', { scheduledAt: 'tomorrow' }, 400],
    ['a fixed version that does not exist', { versionPolicy: 'fixed', scriptVersion: 9 }, 404],
    ['a cleared time', { scheduledAt: null }, 200],
  ])('answers a change with %s with %i', async (_, body, status) => {
    const task = await newTask({ scheduledAt: PAST });
    const path = `https://${__OSTRELIN_SERVICE_HOST__}/api/v1/automation/tasks/${task.id}`;
    const response = await fetch(path, {
      method: 'PATCH',
      headers: { Authorization: 'Bearer owner', 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
    expect(response.status).toBe(status);
  });
});
