import { afterEach, describe, expect, it, vi } from 'vitest';

import { leaseStore } from '../leases/leaseStore';
import { localTaskGuard, SWITCHING_MESSAGE, TASKS_RUNNING_MESSAGE } from '../localTaskGuard';
import { ACCOUNT_ID, lease, LEASE_ID, restoreGlobals, road, SESSION_ID } from '../../testing/accountRoad';
import { COMMIT_REVISION_MISMATCH, HELD_ELSEWHERE, stopAccountBrowser, stopFlows } from './stopFlow';

afterEach(restoreGlobals);

const resumePath = `POST /accounts/${ACCOUNT_ID}/leases/resume`;
const accountPath = `GET /accounts/${ACCOUNT_ID}`;
const exited = { accountId: ACCOUNT_ID, status: 'exited' as const, leaseId: LEASE_ID, sessionId: SESSION_ID, fencingToken: 7 };

describe('stop flow', () => {
  it('resumes, stops the browser, heartbeats, commits revision + 1 and releases as stopped', async () => {
    const { shell, service, leasePath } = road();
    leaseStore.store(lease());
    await stopAccountBrowser(ACCOUNT_ID);
    expect(service.routes()).toEqual([resumePath, `POST ${leasePath}/heartbeat`, `DELETE ${leasePath}`]);
    expect(service.bodiesOf(`DELETE ${leasePath}`)[0]).toMatchObject({ reason: 'stopped', leaseId: LEASE_ID });
    expect(shell.names()).toEqual(['clear_media_session', 'stop_account', 'commit_account_user_data']);
    expect(shell.argsOf('commit_account_user_data')[0]).toMatchObject({
      browserVersion: 'system-adapter',
      baseRevision: 3,
      lease: { leaseId: LEASE_ID, sessionId: SESSION_ID, deviceId: 'device-1', fencingToken: 7 },
    });
    expect(leaseStore.get(ACCOUNT_ID)).toBeUndefined();
  });

  it('two stops of one account share one flow: one resume, one release; the account is listed while it runs', async () => {
    const { service, leasePath } = road();
    const first = stopAccountBrowser(ACCOUNT_ID);
    const second = stopAccountBrowser(ACCOUNT_ID);
    expect(stopFlows.accounts()).toEqual([ACCOUNT_ID]);
    await Promise.all([first, second]);
    expect(service.routes().filter((route) => route === resumePath)).toHaveLength(1);
    expect(service.routes().filter((route) => route === `DELETE ${leasePath}`)).toHaveLength(1);
    expect(stopFlows.accounts()).toEqual([]);
  });

  it('runs as a local task: an identity change is refused while it commits, and a stop is refused during one', async () => {
    const { shell } = road();
    let commit: (revision: number) => void = () => undefined;
    shell.on('commit_account_user_data', () => new Promise<number>((resolve) => (commit = resolve)));
    const flow = stopAccountBrowser(ACCOUNT_ID);
    await vi.waitFor(() => expect(shell.names()).toContain('commit_account_user_data'));
    let refusal: unknown = null;
    try {
      localTaskGuard.beginSwitching()();
    } catch (error) {
      refusal = error;
    }
    commit(4);
    await flow;
    expect(refusal).toMatchObject({ message: TASKS_RUNNING_MESSAGE });

    const endSwitching = localTaskGuard.beginSwitching();
    try {
      await expect(stopAccountBrowser(ACCOUNT_ID)).rejects.toThrow(SWITCHING_MESSAGE);
    } finally {
      endSwitching();
    }
  });

  it('a recovering lease is committed and released without a heartbeat', async () => {
    const { service, leasePath } = road({ state: 'recovering' });
    await stopAccountBrowser(ACCOUNT_ID);
    expect(service.routes()).toEqual([resumePath, `DELETE ${leasePath}`]);
  });

  it('an ephemeral lease is released as stopped without a commit', async () => {
    const { shell, service, leasePath } = road({ userDataMode: 'ephemeral' });
    await stopAccountBrowser(ACCOUNT_ID);
    expect(shell.names()).not.toContain('commit_account_user_data');
    expect(service.bodiesOf(`DELETE ${leasePath}`)[0]).toMatchObject({ reason: 'stopped' });
  });

  it('a commit answering another revision fails and keeps the lease unreleased', async () => {
    const { shell, service, leasePath } = road();
    shell.on('commit_account_user_data', () => 9);
    await expect(stopAccountBrowser(ACCOUNT_ID)).rejects.toThrow(COMMIT_REVISION_MISMATCH);
    expect(service.routes()).not.toContain(`DELETE ${leasePath}`);
    expect(leaseStore.get(ACCOUNT_ID)).toMatchObject({ leaseId: LEASE_ID });
  });

  it.each([
    { name: "the user's stop, account in use elsewhere", state: 'in_use', restricted: false, error: HELD_ELSEWHERE, forgotten: false },
    { name: "the user's stop, account available", state: 'available', restricted: false, error: null, forgotten: true },
    { name: "the keeper's stop, account available", state: 'available', restricted: true, error: null, forgotten: true },
    { name: "the keeper's stop, account in use elsewhere", state: 'in_use', restricted: true, error: null, forgotten: false },
  ])('resume 404: $name', async ({ state, restricted, error, forgotten }) => {
    const { shell, service } = road();
    leaseStore.store(lease());
    service.on(resumePath, () => ({ status: 404, json: { message: 'no lease' } }));
    service.on(accountPath, () => ({ json: { id: ACCOUNT_ID, state } }));
    const flow = stopAccountBrowser(ACCOUNT_ID, restricted ? { snapshot: exited } : {});
    if (error) await expect(flow).rejects.toMatchObject({ message: error, status: 409 });
    else await flow;
    expect(shell.names()).not.toContain('commit_account_user_data');
    expect(leaseStore.get(ACCOUNT_ID) === undefined).toBe(forgotten);
  });

  it("the keeper's stop leaves a resumed lease of another session alone", async () => {
    const { shell, service } = road({ sessionId: 'bbbbbbbb-bbbb-4ccc-8ddd-eeeeeeeeeeee' });
    await stopAccountBrowser(ACCOUNT_ID, { snapshot: exited });
    expect(service.routes()).toEqual([resumePath]);
    expect(shell.names()).toEqual([]);
  });

  it.each([
    { name: 'committed already', revision: 4, forgotten: true },
    { name: 'not committed', revision: 3, forgotten: false },
  ])('heartbeat 409 on an available account, $name', async ({ revision, forgotten }) => {
    const { shell, service, leasePath } = road();
    service.on(`POST ${leasePath}/heartbeat`, () => ({ status: 409, json: { message: 'stale' } }));
    service.on(accountPath, () => ({ json: { id: ACCOUNT_ID, state: 'available', currentUserDataRevision: revision } }));
    const flow = stopAccountBrowser(ACCOUNT_ID);
    if (forgotten) await flow;
    else await expect(flow).rejects.toThrow('stale');
    expect(shell.names()).not.toContain('commit_account_user_data');
    expect(leaseStore.get(ACCOUNT_ID) === undefined).toBe(forgotten);
  });

  it.each([
    { name: 'a browser a killed run left (the shell runs none): the flow commits and releases', listed: [], fails: false },
    {
      name: 'a browser the shell runs: the refusal ends the flow, nothing committed',
      listed: [{ ...exited, status: 'running' }],
      fails: true,
    },
    {
      name: 'and its list cannot be read: the refusal is told, nothing committed',
      listed: null,
      fails: true,
    },
  ])('the shell refuses the stop, $name', async ({ listed, fails }) => {
    const { shell, service, leasePath } = road();
    leaseStore.store(lease());
    shell.on('stop_account', () => {
      throw { code: 'ACCOUNT_NOT_RUNNING', message: 'account is not running locally' };
    });
    shell.on('get_local_runtime_state', () => {
      if (listed === null) throw { code: 'INTERNAL', message: 'runtime list unavailable' };
      return listed;
    });
    const flow = stopAccountBrowser(ACCOUNT_ID);
    if (fails) await expect(flow).rejects.toThrow('account is not running locally');
    else await flow;
    expect(shell.argsOf('commit_account_user_data')).toHaveLength(fails ? 0 : 1);
    expect(service.routes().includes(`DELETE ${leasePath}`)).toBe(!fails);
    expect(leaseStore.get(ACCOUNT_ID) === undefined).toBe(!fails);
  });
});
