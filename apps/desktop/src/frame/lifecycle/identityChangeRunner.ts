// The identity-change runner: one sign-out, organisation switch, exit or way
// back to sign-in at a time. Each run passes the local task guard, the shell's
// leave check (desktop only) and the unsaved-changes check before its action;
// a refusal or failure is reported once for the "暂时无法离开" dialog.
import type { LocalTaskGuard } from '../../accounts';
import { errorMessage } from '../../foundation/errorMessage';
import type { IdentityChangeRunner, LeaveCheck } from '../../workspace/identityChange';

export interface RunnerDeps {
  guard: LocalTaskGuard;
  /** Whether the page runs in the desktop window. */
  isDesktop: () => boolean;
  /** The shell's leave check: rejects while an account browser starts or runs. */
  checkDesktopCanLeave: () => Promise<unknown>;
  /** Shows a refusal or failure. */
  report: (message: string) => void;
}

export function createIdentityChangeRunner(deps: RunnerDeps): IdentityChangeRunner {
  let running = false;
  let leaveCheck: LeaveCheck | null = null;

  return {
    async run(action) {
      if (running) return;
      running = true;
      let endSwitching: (() => void) | null = null;
      try {
        endSwitching = deps.guard.beginSwitching();
        if (deps.isDesktop()) await deps.checkDesktopCanLeave();
        if (leaveCheck && !(await leaveCheck())) return;
        await action();
      } catch (error) {
        deps.report(errorMessage(error));
      } finally {
        endSwitching?.();
        running = false;
      }
    },
    register(check) {
      leaveCheck = check;
      return () => {
        if (leaveCheck === check) leaveCheck = null;
      };
    },
    busy: () => running,
  };
}
