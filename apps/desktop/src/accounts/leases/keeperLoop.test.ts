import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { pageTimers } from '../../foundation/timers';
import { ACCOUNT_ID, lease, LEASE_ID, restoreGlobals, road, SESSION_ID } from '../../testing/accountRoad';
import { HeartbeatSweep } from './heartbeatSweep';
import { startLeaseKeeper } from './keeperLoop';
import { leaseStore } from './leaseStore';

beforeEach(() => vi.useFakeTimers({ now: Date.parse('2026-12-14T01:00:00Z') }));
afterEach(() => {
  vi.useRealTimers();
  restoreGlobals();
});

const resumePath = `POST /accounts/${ACCOUNT_ID}/leases/resume`;
const exited = { accountId: ACCOUNT_ID, status: 'exited', leaseId: LEASE_ID, sessionId: SESSION_ID, fencingToken: 7 };

function keeper(options: Parameters<typeof startLeaseKeeper>[0] = {}) {
  return startLeaseKeeper({ timers: pageTimers, sweep: new HeartbeatSweep(pageTimers), ...options });
}

describe('keeper loop', () => {
  it('an exited browser whose stop fails is tried again 15 s later, not sooner', async () => {
    const { shell, service } = road();
    leaseStore.store(lease());
    shell.on('get_local_runtime_state', () => [exited]);
    service.on(resumePath, () => ({ status: 500, json: { message: 'down' } }));
    const failed = vi.fn();
    const stop = keeper({ onStopFailed: failed });
    const resumes = () => service.routes().filter((route) => route === resumePath).length;

    await vi.advanceTimersByTimeAsync(0);
    expect(resumes()).toBe(1);
    expect(failed).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(14_000);
    expect(resumes()).toBe(1);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(resumes()).toBe(2);
    stop();
  });

  it('a settled browser is stopped once; a new run of it starts the count afresh', async () => {
    const { shell, service } = road();
    let status = 'exited';
    shell.on('get_local_runtime_state', () => [{ ...exited, status }]);
    const stopped = vi.fn();
    const stop = keeper({ onStopped: stopped });
    await vi.advanceTimersByTimeAsync(30_000);
    expect(service.routes().filter((route) => route === resumePath)).toHaveLength(1);
    expect(stopped).toHaveBeenCalledTimes(1);
    status = 'running';
    await vi.advanceTimersByTimeAsync(1_000);
    status = 'exited';
    await vi.advanceTimersByTimeAsync(1_000);
    expect(service.routes().filter((route) => route === resumePath)).toHaveLength(2);
    stop();
  });

  it('passes never overlap and none begins after the loop is ended', async () => {
    const { shell } = road();
    let release: (value: unknown[]) => void = () => undefined;
    shell.on('get_local_runtime_state', () => new Promise((resolve) => (release = resolve)));
    const stop = keeper();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(shell.argsOf('get_local_runtime_state')).toHaveLength(1);
    release([]);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(shell.argsOf('get_local_runtime_state')).toHaveLength(2);
    stop();
    release([]);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(shell.argsOf('get_local_runtime_state')).toHaveLength(2);
  });
});
