// The exit guard: answers the shell's exit requests and runs every change of
// identity (exit, sign-out, organisation switch, back to sign-in) one at a time.
import { useEffect, useMemo, useState, type ReactNode } from 'react';

import { localTaskGuard } from '../../accounts';
import { invoke, isDesktop, listen, subscribe, toError } from '../../foundation/desktop';
import { IdentityChangeContext } from '../../workspace/identityChange';
import { createIdentityChangeRunner } from './identityChangeRunner';
import { LeaveBlockedDialog } from './LeaveBlockedDialog';

export const EXIT_REQUESTED_EVENT = 'desktop-exit-requested';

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
    <IdentityChangeContext.Provider value={runner}>
      {children}
      <LeaveBlockedDialog message={refusal} onClose={() => setRefusal(null)} />
    </IdentityChangeContext.Provider>
  );
}
