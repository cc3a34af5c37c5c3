import { afterEach, describe, expect, it, vi } from 'vitest';

import type { RuntimeSnapshot, RuntimeStatus } from '../../foundation/shellRecords';
import type { Timers } from '../../foundation/timers';
import { ACCOUNT_ID, LEASE_ID, lease, restoreGlobals, road, SESSION_ID } from '../../testing/accountRoad';
import { HeartbeatSweep } from './heartbeatSweep';
import type { LeaseRecord } from './leaseRecord';
import { leaseStore } from './leaseStore';

afterEach(restoreGlobals);

const T0 = Date.parse('2026-12-14T01:00:00Z');

function clockAt(start: number): Timers & { advance(ms: number): void } {
  let now = start;
  return {
    now: () => now,
    advance: (ms) => (now += ms),
    setTimeout: () => 0,
    clearTimeout: () => undefined,
    setInterval: () => 0,
    clearInterval: () => undefined,
    sleep: async () => undefined,
  };
}

const snapshot = (status: RuntimeStatus, fields: Partial<RuntimeSnapshot> = {}): RuntimeSnapshot => ({
  accountId: ACCOUNT_ID,
  status,
  leaseId: LEASE_ID,
  sessionId: SESSION_ID,
  fencingToken: 7,
  ...fields,
});

function setUp(fields: Partial<LeaseRecord> = {}) {
  const setup = road();
  leaseStore.store(lease(fields));
  return { ...setup, heartbeat: `POST ${setup.leasePath}/heartbeat` };
}

describe('heartbeat sweep', () => {
  it("heartbeats a running browser's lease, renews the shell after it and merges the answer", async () => {
    const { shell, service, heartbeat } = setUp();
    await new HeartbeatSweep(clockAt(T0)).run([snapshot('running')]);
    expect(service.routes()).toEqual([heartbeat]);
    expect(shell.argsOf('renew_account_lease')).toEqual([
      { accountId: ACCOUNT_ID, lease: { leaseId: LEASE_ID, sessionId: SESSION_ID, deviceId: 'device-1', fencingToken: 7 } },
    ]);
    expect(leaseStore.get(ACCOUNT_ID)?.heartbeatAt).toBe('now');
  });

  it.each<[string, RuntimeSnapshot[], number, number]>([
    ['stopped: heartbeat without renewal', [snapshot('stopped')], 1, 0],
    ['exited: nothing', [snapshot('exited')], 0, 0],
    ['no browser: nothing', [], 0, 0],
    ["another session's browser: nothing", [snapshot('running', { sessionId: 'other' })], 0, 0],
    ["another token's browser: nothing", [snapshot('running', { fencingToken: 8 })], 0, 0],
  ])('browser %s', async (_, snapshots, heartbeats, renewals) => {
    const { shell, service } = setUp();
    await new HeartbeatSweep(clockAt(T0)).run(snapshots);
    expect(service.requests).toHaveLength(heartbeats);
    expect(shell.argsOf('renew_account_lease')).toHaveLength(renewals);
  });

  it('a second sweep within 15 s of the first does nothing', async () => {
    const { service } = setUp();
    const clock = clockAt(T0);
    const sweep = new HeartbeatSweep(clock);
    await sweep.run([snapshot('running')]);
    clock.advance(10_000);
    await sweep.run([snapshot('running')]);
    expect(service.requests).toHaveLength(1);
    clock.advance(5_000);
    await sweep.run([snapshot('running')]);
    expect(service.requests).toHaveLength(2);
  });

  it.each<[string, number, Partial<LeaseRecord>, number, boolean]>([
    ['401', 401, {}, 0, true],
    ['403', 403, {}, 0, true],
    ['404', 404, {}, 0, true],
    ['409', 409, {}, 0, true],
    ['500 before expiresAt', 500, { expiresAt: new Date(T0 + 1).toISOString() }, 0, false],
    ['500 at expiresAt', 500, { expiresAt: new Date(T0).toISOString() }, 0, true],
    ['500 after expiresAt', 500, { expiresAt: new Date(T0 - 1).toISOString() }, 0, true],
    ['500 without expiresAt', 500, { expiresAt: undefined }, 0, false],
    ['500 with unreadable expiresAt', 500, { expiresAt: 'soon' }, 0, false],
  ])('a heartbeat failing with %s', async (_, status, fields, renewals, lost) => {
    const { shell, service, heartbeat } = setUp(fields);
    service.on(heartbeat, () => ({ status, json: { message: 'refused' } }));
    const lapses = { report: vi.fn() };
    await new HeartbeatSweep(clockAt(T0), leaseStore, lapses).run([snapshot('running')]);
    expect(shell.argsOf('renew_account_lease')).toHaveLength(renewals);
    expect(shell.names().includes('stop_account')).toBe(lost);
    expect(leaseStore.get(ACCOUNT_ID) === undefined).toBe(lost);
    // The account list says why the browser closed.
    expect(lapses.report.mock.calls).toEqual(lost ? [[ACCOUNT_ID, SESSION_ID]] : []);
  });

  it('a heartbeat answer naming another lease is not merged', async () => {
    const { service, heartbeat } = setUp();
    service.on(heartbeat, (body) => ({ json: { ...body, leaseId: 'newer', heartbeatAt: 'now' } }));
    await new HeartbeatSweep(clockAt(T0)).run([snapshot('running')]);
    expect(leaseStore.get(ACCOUNT_ID)).toMatchObject({ leaseId: LEASE_ID });
    expect(leaseStore.get(ACCOUNT_ID)?.heartbeatAt).toBeUndefined();
  });

  it('a recovering lease gets no heartbeat and no renewal', async () => {
    const { shell, service } = setUp({ state: 'recovering' });
    await new HeartbeatSweep(clockAt(T0)).run([snapshot('running')]);
    expect(service.requests).toHaveLength(0);
    expect(shell.argsOf('renew_account_lease')).toHaveLength(0);
  });

  it('the answer is merged over the record as stored when it arrives, not as read before the heartbeat', async () => {
    const { service, heartbeat } = setUp();
    service.on(heartbeat, () => {
      // Meanwhile the start's running report updated the stored record.
      leaseStore.merge({ ...lease(), state: 'running', runningAt: 'then' } as LeaseRecord);
      return { json: { accountId: ACCOUNT_ID, leaseId: LEASE_ID, sessionId: SESSION_ID, fencingToken: 7, heartbeatAt: 'now' } };
    });
    await new HeartbeatSweep(clockAt(T0)).run([snapshot('running')]);
    expect(leaseStore.get(ACCOUNT_ID)).toMatchObject({ state: 'running', runningAt: 'then', heartbeatAt: 'now' });
  });
});
