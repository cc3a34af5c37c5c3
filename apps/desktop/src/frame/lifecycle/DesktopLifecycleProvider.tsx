// The exit guard: answers the shell's exit requests and runs every change of
// identity (exit, sign-out, organisation switch, back to sign-in) one at a time.
import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';

import { localTaskGuard } from '../../accounts/localTaskGuard';
import { invoke, isDesktop, listen, subscribe, toError } from '../../foundation/desktop';
import { createIdentityChangeRunner, type IdentityChangeRunner } from './identityChangeRunner';
import { LeaveBlockedDialog } from './LeaveBlockedDialog';

export const EXIT_REQUESTED_EVENT = 'desktop-exit-requested';

const RunnerContext = createContext<IdentityChangeRunner | null>(null);

/** The identity-change runner of the frame. */
export function useIdentityChangeRunner(): IdentityChangeRunner {
  const runner = useContext(RunnerContext);
  if (!runner) throw new Error('useIdentityChangeRunner outside DesktopLifecycleProvider');
  return runner;
}

export function DesktopLifecycleProvider({ children }: { children: ReactNode }) {
  const [refusal, setRefusal] = useState<string | null>(null);
  const runner = useMemo(
    () =>
      createIdentityChangeRunner({
        guard: localTaskGuard,
        isDesktop,
        checkDesktopCanLeave: () => invoke('check_desktop_can_leave'),
        report: setRefusal,
      }),
    [],
  );

  // Every window close and exit request arrives as this event; each one runs
  // the leave checks and, when they pass, ends the program.
  useEffect(() => {
    if (!isDesktop()) return undefined;
    return subscribe(
      () => listen(EXIT_REQUESTED_EVENT, () => void runner.run(async () => void (await invoke('finish_desktop_exit')))),
      (error) => setRefusal(toError(error).message),
    );
  }, [runner]);

  return (
    <RunnerContext.Provider value={runner}>
      {children}
      <LeaveBlockedDialog message={refusal} onClose={() => setRefusal(null)} />
    </RunnerContext.Provider>
  );
}
