import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { pageTimers } from '../../foundation/timers';
import { ACCOUNT_ID, lease, LEASE_ID, restoreGlobals, road, SESSION_ID } from '../../testing/accountRoad';
import { HeartbeatSweep } from './heartbeatSweep';
import { startLeaseKeeper } from './keeperLoop';
import { leaseStore } from './leaseStore';
import { startsUnderWay } from '../runtime/startsUnderWay';
import { stopAccountBrowser, stopFlows } from '../runtime/stopFlow';
import { localTaskGuard } from '../localTaskGuard';
import type { ServiceAnswer } from '../../testing/fakeService';

beforeEach(() => vi.useFakeTimers({ now: Date.parse('2026-12-14T01:00:00Z') }));
afterEach(() => {
  vi.useRealTimers();
  restoreGlobals();
});

const resumePath = `POST /accounts/${ACCOUNT_ID}/leases/resume`;
const notRunning = { code: 'ACCOUNT_NOT_RUNNING', message: 'account is not running locally' };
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

  it.each<[string, string, string[]]>([
    ['that ended on its own (exited) shows its row pending while it is settled', 'exited', [ACCOUNT_ID]],
    ['this program stopped (a failed start) is settled without making its row pending', 'stopped', []],
  ])('a browser %s', async (_, status, shown) => {
    const { shell, service } = road();
    leaseStore.store(lease());
    shell.on('get_local_runtime_state', () => [{ ...exited, status }]);
    let answer!: (value: ServiceAnswer) => void;
    service.on(resumePath, () => new Promise<ServiceAnswer>((resolve) => (answer = resolve)));
    const stop = keeper();
    try {
      await vi.advanceTimersByTimeAsync(0);
      expect(service.routes()).toContain(resumePath);
      expect(stopFlows.accounts()).toEqual(shown);
    } finally {
      // The flow ends either way: the page's table of flows outlives the test.
      answer({ status: 500, json: { message: 'down' } });
      await vi.advanceTimersByTimeAsync(0);
      stop();
    }
    expect(stopFlows.accounts()).toEqual([]);
  });

  it.each<[string, number, number]>([
    ['a stop of the page that ended well is not settled again', 204, 1],
    ['a stop of the page that failed is settled by the loop', 500, 2],
  ])('a browser stopped by %s', async (_, releaseStatus, resumes) => {
    const { shell, service, leasePath } = road();
    leaseStore.store(lease());
    service.on(`DELETE ${leasePath}`, () => ({ status: releaseStatus, json: { message: 'down' } }));
    await stopAccountBrowser(ACCOUNT_ID).catch(() => undefined);
    shell.on('get_local_runtime_state', () => [{ ...exited, status: 'stopped' }]);
    let answer: (value: ServiceAnswer) => void = () => undefined;
    service.on(resumePath, () => new Promise<ServiceAnswer>((resolve) => (answer = resolve)));
    const stop = keeper();
    try {
      await vi.advanceTimersByTimeAsync(3_000);
      expect(service.routes().filter((route) => route === resumePath)).toHaveLength(resumes);
      // Nothing of the page's own stop is left to hold off a sign-out.
      if (resumes === 1) localTaskGuard.beginSwitching()();
    } finally {
      answer({ status: 500, json: { message: 'down' } });
      await vi.advanceTimersByTimeAsync(0);
      stop();
    }
    expect(stopFlows.accounts()).toEqual([]);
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

  // The shell closes a browser whose lease was not renewed for 60 s and
  // reports it only as exited.
  it.each<[string, number, number, boolean]>([
    ['with no heartbeat answered, ended 61 s after it was first seen running: reported', 500, 61_000, true],
    ['with no heartbeat answered, closed by hand after 30 s: not reported', 500, 30_000, false],
    ['with every heartbeat answered, closed by hand after 120 s: not reported', 200, 120_000, false],
  ])('a running browser %s', async (_, heartbeatStatus, runsFor, reported) => {
    const { shell, service, leasePath } = road();
    leaseStore.store(lease({ expiresAt: new Date(Date.now() + 3_600_000).toISOString() }));
    let status = 'running';
    shell.on('get_local_runtime_state', () => [{ ...exited, status }]);
    service.on(`POST ${leasePath}/heartbeat`, (body) => ({ status: heartbeatStatus, json: { ...body, message: 'down' } }));
    const lapses = { report: vi.fn() };
    const stop = keeper({ lapses });
    await vi.advanceTimersByTimeAsync(runsFor);
    expect(lapses.report).not.toHaveBeenCalled();
    status = 'exited';
    await vi.advanceTimersByTimeAsync(2_000);
    expect(lapses.report.mock.calls).toEqual(reported ? [[ACCOUNT_ID, SESSION_ID]] : []);
    // Told once, however often the loop sees it afterwards.
    await vi.advanceTimersByTimeAsync(30_000);
    expect(lapses.report.mock.calls).toEqual(reported ? [[ACCOUNT_ID, SESSION_ID]] : []);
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

  // A lease stored when the loop starts whose account the shell does not run
  // was left by a killed run of the program.
  describe('a lease left by an earlier run', () => {
    const leftoverCases = [
      {
        name: 'is settled through the stop flow: committed and released; the shell refuses the stop of a browser it does not run',
        resume: () => ({ json: lease() }),
        after: 60_000,
        resumes: 1,
        stored: false,
        commits: 1,
      },
      {
        name: 'held by another device now (resume 404, account recovering) stays stored and is not tried again',
        resume: () => ({ status: 404, json: { message: '本设备没有此账号的租约' } }),
        account: { state: 'recovering' },
        after: 60_000,
        resumes: 1,
        stored: true,
        commits: 0,
      },
      {
        name: 'with the service down is tried again 15 s later, not sooner',
        resume: () => ({ status: 503, json: { message: 'down' } }),
        after: 14_000,
        resumes: 1,
        stored: true,
        commits: 0,
        thenAfter: 1_000,
        thenResumes: 2,
      },
    ];
    it.each(leftoverCases)('$name', async (row) => {
      const { shell, service } = road();
      leaseStore.store(lease());
      shell.on('stop_account', () => {
        throw notRunning;
      });
      service.on(resumePath, row.resume);
      if (row.account) service.on(`GET /accounts/${ACCOUNT_ID}`, () => ({ json: { id: ACCOUNT_ID, ...row.account } }));
      const resumes = () => service.routes().filter((route) => route === resumePath).length;
      const stop = keeper();
      await vi.advanceTimersByTimeAsync(row.after);
      expect(resumes()).toBe(row.resumes);
      expect(leaseStore.get(ACCOUNT_ID) !== undefined).toBe(row.stored);
      expect(shell.argsOf('commit_account_user_data')).toHaveLength(row.commits);
      if (row.thenAfter) {
        await vi.advanceTimersByTimeAsync(row.thenAfter);
        expect(resumes()).toBe(row.thenResumes);
      }
      stop();
    });

    it("leaves alone a lease stored after the loop started (this run's own start) and one whose browser the shell runs", async () => {
      const { shell, service } = road();
      const running = { ...exited, status: 'running' };
      shell.on('get_local_runtime_state', () => [running]);
      leaseStore.store(lease());
      const stop = keeper();
      await vi.advanceTimersByTimeAsync(5_000);
      shell.on('get_local_runtime_state', () => []);
      leaseStore.forget(lease());
      const stopAgain = keeper();
      leaseStore.store(lease({ fencingToken: 8 }));
      await vi.advanceTimersByTimeAsync(60_000);
      expect(service.routes().filter((route) => route === resumePath)).toHaveLength(0);
      expect(leaseStore.get(ACCOUNT_ID)?.fencingToken).toBe(8);
      stop();
      stopAgain();
    });

    it('waits while a start of its account is under way, and then acts only on the lease it was', async () => {
      const { shell, service } = road();
      leaseStore.store(lease());
      shell.on('stop_account', () => {
        throw notRunning;
      });
      // The service already hands this device the lease of the start.
      service.on(resumePath, () => ({ json: lease({ leaseId: 'lease-of-the-start', fencingToken: 8 }) }));
      let finishStart: () => void = () => undefined;
      const start = startsUnderWay.track(ACCOUNT_ID, () => new Promise<void>((resolve) => (finishStart = resolve)));
      const stop = keeper();
      await vi.advanceTimersByTimeAsync(30_000);
      expect(service.routes()).not.toContain(resumePath);
      finishStart();
      await start;
      await vi.advanceTimersByTimeAsync(60_000);
      expect(service.routes().filter((route) => route === resumePath)).toHaveLength(1);
      expect(shell.argsOf('commit_account_user_data')).toHaveLength(0);
      expect(service.routes().some((route) => route.startsWith('DELETE'))).toBe(false);
      stop();
    });
  });
});
