import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { API_BASE_URL } from '../../foundation/config';
import { tokenStore } from '../../foundation/storage';
import { automationApi } from './automationApi';

interface Sent {
  method: string;
  path: string;
  body: unknown;
}

let sent: Sent[];

beforeEach(() => {
  sent = [];
  tokenStore.save({ token: 't1' });
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      sent.push({
        method: init.method ?? 'GET',
        path: url.slice(API_BASE_URL.length),
        body: typeof init.body === 'string' ? JSON.parse(init.body) : undefined,
      });
      return new Response('{}', { status: 200, headers: { 'Content-Type': 'application/json' } });
    }),
  );
});

afterEach(() => {
  vi.unstubAllGlobals();
  tokenStore.remove();
});

describe('automation service paths', () => {
  it.each([
    ['a latest script (version 0)', () => automationApi.getAutomationScript('s1', 0), 'GET', '/automation/scripts/s1'],
    ['a script version', () => automationApi.getAutomationScript('s1', 3), 'GET', '/automation/scripts/s1?version=3'],
    ['runs of a script', () => automationApi.listAutomationRunsForScript('s1'), 'GET', '/automation/scripts/s1/runs?limit=20'],
    [
      'runs of an account',
      () => automationApi.listAutomationRunsForAccount('a 1', 'c2', 5),
      'GET',
      '/automation/runs?limit=5&accountId=a+1&cursor=c2',
    ],
    [
      'public submissions',
      () => automationApi.listPublicSubmissions(10, { state: 'pending', search: 'x' }),
      'GET',
      '/automation/public-submissions?offset=10&search=x&state=pending',
    ],
    ['recordings', () => automationApi.listAutomationRecordings(), 'GET', '/automation/recordings?offset=0'],
    ['tasks of an account', () => automationApi.listAccountAutomationTasks('a&b'), 'GET', '/automation/tasks?accountId=a%26b'],
    ['a withdrawal', () => automationApi.withdrawPublicSubmission('s/1', 2), 'POST', '/automation/public-submissions/s%2F1/2/withdraw'],
    ['a screenshot', () => automationApi.getAutomationScreenshot('r1', 'c?1'), 'GET', '/automation/runs/r1/screenshots/c%3F1'],
    ['a run id with a slash', () => automationApi.getAutomationRun('../x'), 'GET', '/automation/runs/..%2Fx'],
  ])('%s', async (_, call, method, path) => {
    await call();
    expect(sent).toEqual([expect.objectContaining({ method, path })]);
  });

  it.each(['', '.', '..'])('refuses the id %j before any request', async (id) => {
    await expect(automationApi.getAutomationRun(id)).rejects.toThrow();
    await expect(automationApi.recordAutomationNode(id, {} as never)).rejects.toThrow();
    await expect(automationApi.getAutomationScreenshot('r1', id)).rejects.toThrow();
    expect(sent).toEqual([]);
  });

  it('sends the bodies the service reads', async () => {
    const lease = { leaseId: 'l', sessionId: 's', deviceId: 'd', fencingToken: 4 };
    await automationApi.updateDirectRunStart('r1', 'q1', 2, 'acquiring');
    await automationApi.createAutomationTask({
      accountId: 'a',
      scriptId: 's',
      inputs: {},
      scheduledAt: '',
      executionTarget: 'local',
      versionPolicy: 'fixed',
      scriptVersion: 1,
    });
    await automationApi.submitPublicScript('s1', 'd');
    await automationApi.uploadAutomationFailureScreenshot('r1', 'c1', lease, 'data:image/png;base64,AA==');
    expect(sent.map((item) => item.body)).toEqual([
      { directRequestId: 'q1', expectedVersion: 2, state: 'acquiring' },
      { accountId: 'a', scriptId: 's', inputs: {}, executionTarget: 'local', versionPolicy: 'fixed', scriptVersion: 1 },
      { description: 'd', acknowledged: true },
      { lease, artifactId: 'c1', dataUrl: 'data:image/png;base64,AA==' },
    ]);
  });
});
