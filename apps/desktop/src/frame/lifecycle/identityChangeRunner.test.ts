// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { LocalTaskGuard, TASKS_RUNNING_MESSAGE } from '../../accounts';
import type { LeaveCheck } from '../../workspace/identityChange';
import { createIdentityChangeRunner } from './identityChangeRunner';

const REFUSAL = '本机浏览器仍在运行，请先停止浏览器后再退出。';

function setup(options: { desktop?: boolean; refuse?: unknown } = {}) {
  const guard = new LocalTaskGuard();
  const calls: string[] = [];
  const reports: string[] = [];
  const runner = createIdentityChangeRunner({
    guard,
    isDesktop: () => options.desktop ?? true,
    checkDesktopCanLeave: async () => {
      calls.push('check_desktop_can_leave');
      if (options.refuse !== undefined) throw options.refuse;
    },
    report: (message) => reports.push(message),
  });
  const action = async () => {
    calls.push('action');
  };
  return { guard, calls, reports, runner, action };
}

describe('identity-change runner', () => {
  it.each([
    { name: 'passing check', desktop: true, refuse: undefined, calls: ['check_desktop_can_leave', 'action'], reports: [] },
    { name: 'plain browser skips the shell', desktop: false, refuse: undefined, calls: ['action'], reports: [] },
    { name: 'text refusal', desktop: true, refuse: REFUSAL, calls: ['check_desktop_can_leave'], reports: [REFUSAL] },
    {
      name: 'command error refusal',
      desktop: true,
      refuse: { code: 'ACCOUNT_RUNNING', message: REFUSAL },
      calls: ['check_desktop_can_leave'],
      reports: [REFUSAL],
    },
  ])('$name', async ({ desktop, refuse, calls, reports }) => {
    const fixture = setup({ desktop, refuse });
    await fixture.runner.run(fixture.action);
    expect(fixture.calls).toEqual(calls);
    expect(fixture.reports).toEqual(reports);
    expect(fixture.runner.busy()).toBe(false);
    expect(() => fixture.guard.beginTask()()).not.toThrow();
  });

  it('with a local task running nothing is invoked and the refusal is reported', async () => {
    const fixture = setup();
    fixture.guard.beginTask();
    await fixture.runner.run(fixture.action);
    expect(fixture.calls).toEqual([]);
    expect(fixture.reports).toEqual([TASKS_RUNNING_MESSAGE]);
  });

  it('a leave check answering false stops quietly', async () => {
    const fixture = setup();
    fixture.runner.register(async () => false);
    await fixture.runner.run(fixture.action);
    expect(fixture.calls).toEqual(['check_desktop_can_leave']);
    expect(fixture.reports).toEqual([]);
  });

  it('a failing action is reported and the switching state ends', async () => {
    const fixture = setup();
    await fixture.runner.run(async () => {
      throw new Error('退出登录失败');
    });
    expect(fixture.reports).toEqual(['退出登录失败']);
    expect(() => fixture.guard.beginSwitching()).not.toThrow();
  });

  it('a second request while a run is under way is ignored', async () => {
    const fixture = setup();
    let release: () => void = () => undefined;
    const held = new Promise<void>((resolve) => (release = resolve));
    const first = fixture.runner.run(async () => {
      fixture.calls.push('first');
      await held;
    });
    await fixture.runner.run(fixture.action);
    release();
    await first;
    expect(fixture.calls).toEqual(['check_desktop_can_leave', 'first']);
  });

  it("a replaced check's unregister keeps the new one", async () => {
    const fixture = setup();
    const asked: string[] = [];
    const check =
      (name: string, answer: boolean): LeaveCheck =>
      async () => {
        asked.push(name);
        return answer;
      };
    const unregisterOld = fixture.runner.register(check('old', true));
    fixture.runner.register(check('new', false));
    unregisterOld();
    await fixture.runner.run(fixture.action);
    expect(asked).toEqual(['new']);
    expect(fixture.calls).not.toContain('action');
  });
});
