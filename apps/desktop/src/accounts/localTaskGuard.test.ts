// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { INSTALLING_MESSAGE, LocalTaskGuard, SWITCHING_MESSAGE, TASKS_RUNNING_MESSAGE, UNSEEN_TASKS_NOTE } from './localTaskGuard';

type Step = 'installing' | 'switching' | 'task' | 'unseen task';

function guardWith(steps: Step[]): LocalTaskGuard {
  const guard = new LocalTaskGuard();
  for (const step of steps) {
    if (step === 'installing') guard.setInstalling(true);
    if (step === 'switching') guard.beginSwitching();
    if (step === 'task') guard.beginTask();
    if (step === 'unseen task') guard.beginTask(true);
  }
  return guard;
}

describe('local task guard', () => {
  it.each<{ state: Step[]; check: string | null; begin: string | null; switching: string | null }>([
    { state: [], check: null, begin: null, switching: null },
    { state: ['task'], check: null, begin: null, switching: TASKS_RUNNING_MESSAGE },
    // A settlement in the background, which no row shows, is named; beside a task a row shows, it need not be.
    { state: ['unseen task'], check: null, begin: null, switching: TASKS_RUNNING_MESSAGE + UNSEEN_TASKS_NOTE },
    { state: ['unseen task', 'task'], check: null, begin: null, switching: TASKS_RUNNING_MESSAGE },
    { state: ['switching'], check: SWITCHING_MESSAGE, begin: SWITCHING_MESSAGE, switching: SWITCHING_MESSAGE },
    { state: ['installing'], check: INSTALLING_MESSAGE, begin: INSTALLING_MESSAGE, switching: INSTALLING_MESSAGE },
    // Installing wins over switching: its message is the one shown.
    { state: ['switching', 'installing'], check: INSTALLING_MESSAGE, begin: INSTALLING_MESSAGE, switching: INSTALLING_MESSAGE },
    { state: ['task', 'installing'], check: INSTALLING_MESSAGE, begin: INSTALLING_MESSAGE, switching: INSTALLING_MESSAGE },
  ])('state $state', ({ state, check, begin, switching }) => {
    const outcome = (action: () => unknown) => {
      try {
        action();
        return null;
      } catch (error) {
        return (error as Error).message;
      }
    };
    expect(outcome(() => guardWith(state).check())).toBe(check);
    expect(outcome(() => guardWith(state).beginTask())).toBe(begin);
    expect(outcome(() => guardWith(state).beginSwitching())).toBe(switching);
  });

  it('a task that fails still ends, so switching is allowed afterwards', async () => {
    const guard = new LocalTaskGuard();
    await expect(guard.runTask(() => Promise.reject(new Error('启动失败')))).rejects.toThrow('启动失败');
    expect(guard.tasksRunning()).toBe(false);
    expect(() => guard.beginSwitching()()).not.toThrow();
  });

  it('ending a task or a switch twice counts once', () => {
    const guard = new LocalTaskGuard();
    const endFirst = guard.beginTask();
    guard.beginTask();
    endFirst();
    endFirst();
    expect(guard.tasksRunning()).toBe(true);
    const guard2 = new LocalTaskGuard();
    const endSwitch = guard2.beginSwitching();
    endSwitch();
    guard2.beginSwitching();
    endSwitch();
    expect(() => guard2.check()).toThrow(SWITCHING_MESSAGE);
  });
});
