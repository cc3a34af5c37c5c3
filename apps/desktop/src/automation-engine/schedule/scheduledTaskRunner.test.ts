// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { pageTimers } from '../../foundation/timers';
import type { AutomationTask } from '../api/records';
import { HumanTakeoverPause } from '../interpreter/errors';
import { failureStatus, startScheduledTaskRunner, type ScheduledTaskRunnerDeps } from './scheduledTaskRunner';

beforeEach(() => vi.useFakeTimers({ now: Date.parse('2026-12-14T01:00:00Z') }));
afterEach(() => vi.useRealTimers());

const due = (id: string, scheduledRequestId?: string) =>
  ({ id, scheduledRequestId, executionTarget: 'local', state: 'enabled' }) as AutomationTask;

/** A run the test settles by hand. */
function heldRun() {
  let settle!: (failure?: unknown) => void;
  const promise = new Promise<void>((resolve, reject) => {
    settle = (failure) => (failure === undefined ? resolve() : reject(failure));
  });
  return { promise, settle };
}

function runner(items: () => AutomationTask[], run: ScheduledTaskRunnerDeps['runLocally'] = async () => undefined) {
  const listDue = vi.fn(async () => ({ items: items() }));
  const runLocally = vi.fn(run);
  const report = vi.fn();
  const ended = vi.fn();
  const began = vi.fn();
  const stop = startScheduledTaskRunner({ listDue, runLocally, began, report, ended, timers: pageTimers });
  return { listDue, runLocally, began, report, ended, stop };
}

describe('scheduled task runner', () => {
  it('asks for due tasks at once, then every 30 s, until stopped', async () => {
    const { listDue, stop } = runner(() => []);
    await vi.advanceTimersByTimeAsync(0);
    expect(listDue).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(29_999);
    expect(listDue).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(listDue).toHaveBeenCalledTimes(2);
    stop();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(listDue).toHaveBeenCalledTimes(2);
  });

  it('runs items one after another with the occurrence as request id, never one without it; each run that begins or ends is told', async () => {
    const runs = [heldRun(), heldRun()];
    const { runLocally, began, ended, stop } = runner(
      () => [due('t1', 'occ-1'), due('t2'), due('t3', 'occ-3')],
      () => runs[runLocally.mock.calls.length - 1].promise,
    );
    await vi.advanceTimersByTimeAsync(0);
    expect(runLocally.mock.calls.map((call) => [call[0].id, call[2]])).toEqual([['t1', 'occ-1']]);
    expect(began.mock.calls.map((call) => call[0].id)).toEqual(['t1']);
    expect(ended).not.toHaveBeenCalled();
    runs[0].settle();
    await vi.advanceTimersByTimeAsync(0);
    expect(runLocally.mock.calls.map((call) => [call[0].id, call[2]])).toEqual([
      ['t1', 'occ-1'],
      ['t3', 'occ-3'],
    ]);
    expect(ended.mock.calls.map((call) => call[0].id)).toEqual(['t1']);
    expect(began.mock.calls.map((call) => call[0].id)).toEqual(['t1', 't3']);
    runs[1].settle(new Error('浏览器启动失败'));
    await vi.advanceTimersByTimeAsync(0);
    expect(ended.mock.calls.map((call) => call[0].id)).toEqual(['t1', 't3']);
    stop();
  });

  it('skips the ticks that come while a pass runs; the next tick after it ends lists again', async () => {
    const run = heldRun();
    const { listDue, runLocally, stop } = runner(
      () => [due('t1', 'occ-1')],
      () => run.promise,
    );
    await vi.advanceTimersByTimeAsync(95_000);
    expect(listDue).toHaveBeenCalledTimes(1);
    expect(runLocally).toHaveBeenCalledTimes(1);
    run.settle();
    await vi.advanceTimersByTimeAsync(25_000);
    expect(listDue).toHaveBeenCalledTimes(2);
    // Still inside its retry window: listed, not run again.
    expect(runLocally).toHaveBeenCalledTimes(1);
    stop();
  });

  it('tries a failed occurrence again only 5 minutes after it started', async () => {
    const { runLocally, report, stop } = runner(
      () => [due('t1', 'occ-1')],
      async () => {
        throw new Error('浏览器启动失败');
      },
    );
    await vi.advanceTimersByTimeAsync(0);
    expect(runLocally).toHaveBeenCalledTimes(1);
    expect(report).toHaveBeenCalledWith({ taskId: 't1', message: '计划任务执行失败：Error: 浏览器启动失败' });
    await vi.advanceTimersByTimeAsync(270_000);
    expect(runLocally).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(runLocally).toHaveBeenCalledTimes(2);
    stop();
  });

  it('keeps retry windows only for the occurrences tried in the last 5 minutes, however long it runs', async () => {
    // Each pass the service names a new occurrence, as a steady page meets over a day.
    let pass = 0;
    const retryAt = new Map<string, number>();
    const listDue = vi.fn(async () => ({ items: [due('t1', `occ-${(pass += 1)}`)] }));
    const runLocally = vi.fn(async () => undefined);
    const stop = startScheduledTaskRunner({
      listDue,
      runLocally,
      began: vi.fn(),
      report: vi.fn(),
      ended: vi.fn(),
      timers: pageTimers,
      retryAt,
    });
    await vi.advanceTimersByTimeAsync(3_600_000);
    expect(runLocally).toHaveBeenCalledTimes(121);
    // The windows still open: the ten occurrences tried in the last 5 minutes, the latest among them.
    expect([...retryAt.keys()]).toEqual(Array.from({ length: 10 }, (_, i) => `occ-${112 + i}`));
    stop();
  });

  it('a failed due list ends the pass quietly; the next tick asks again', async () => {
    let calls = 0;
    const listDue = vi.fn(async () => {
      calls += 1;
      if (calls === 1) throw new Error('offline');
      return { items: [due('t1', 'occ-1')] };
    });
    const runLocally = vi.fn(async () => undefined);
    const report = vi.fn();
    const stop = startScheduledTaskRunner({ listDue, runLocally, began: vi.fn(), report, ended: vi.fn(), timers: pageTimers });
    await vi.advanceTimersByTimeAsync(0);
    expect(report).not.toHaveBeenCalled();
    expect(runLocally).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(runLocally).toHaveBeenCalledTimes(1);
    stop();
  });

  it('stopping lets the run under way finish and starts no further item', async () => {
    const run = heldRun();
    const { runLocally, stop } = runner(
      () => [due('t1', 'occ-1'), due('t2', 'occ-2')],
      () => run.promise,
    );
    await vi.advanceTimersByTimeAsync(0);
    stop();
    run.settle();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(runLocally.mock.calls.map((call) => call[0].id)).toEqual(['t1']);
  });

  it.each([
    ['an error', new TypeError('x is undefined'), { message: '计划任务执行失败：TypeError: x is undefined' }],
    ['a text', 'busy', { message: '计划任务执行失败：busy' }],
    [
      'a pause for a person',
      new HumanTakeoverPause('run-9', '任务需要人工接管当前账号浏览器'),
      { message: '计划任务已暂停：任务需要人工接管当前账号浏览器', pausedRunId: 'run-9' },
    ],
  ])('reports %s as the workspace status', (_, failure, expected) => {
    expect(failureStatus('t1', failure)).toEqual({ taskId: 't1', ...expected });
  });
});
