// The workspace's cloud-workbench manager: one per signed-in workspace,
// enabled with the operate permission, stopped with the workspace. It refreshes
// the accounts views whenever a session appears, ends or changes phase.
import { useQueryClient } from '@tanstack/react-query';
import { useCallback, useEffect, useMemo, useState, useSyncExternalStore } from 'react';

import { pageTimers } from '../../foundation/timers';
import type { Account } from '../../api/records/accountRecord';
import { deviceId } from '../leases';
import { RemoteSessionManager, type RemoteManagerState } from './remoteManager';
import { hasLiveSession, isRemoteOccupied } from './remoteRecords';
import { remoteService } from './remoteService';
import { ACCOUNTS_KEY } from '../../api/queryKeys';

/** The account the open-remote action asked for; the time makes a second request for it count as new. */
export interface RemoteTarget {
  accountId: string;
  at: number;
}

export interface RemoteWorkbench {
  manager: RemoteSessionManager;
  state: RemoteManagerState;
  target: RemoteTarget | null;
  /** Entries whose session has not ended. */
  liveCount: number;
  /** Shows the workbench with the account first and tracks it, asking for a start unless it already runs there. */
  openRemote(account: Account): void;
}

export function useRemoteWorkbench(operate: boolean, showWorkbench: () => void): RemoteWorkbench {
  const queryClient = useQueryClient();
  const [manager] = useState(
    () =>
      new RemoteSessionManager({
        service: remoteService,
        timers: pageTimers,
        randomUUID: () => crypto.randomUUID(),
        deviceId: () => deviceId(),
        onSessionsChanged: () => void queryClient.invalidateQueries({ queryKey: ACCOUNTS_KEY }),
      }),
  );
  const state = useSyncExternalStore(
    useCallback((listener: () => void) => manager.subscribe(listener), [manager]),
    () => manager.getState(),
  );
  const [target, setTarget] = useState<RemoteTarget | null>(null);

  useEffect(() => {
    if (!operate) return undefined;
    manager.enable();
    return () => manager.disable();
  }, [manager, operate]);

  const openRemote = useCallback(
    (account: Account) => {
      setTarget({ accountId: account.id, at: pageTimers.now() });
      showWorkbench();
      const entry = manager.entry(account.id);
      const running = isRemoteOccupied(account) || (entry !== undefined && hasLiveSession(entry));
      void manager.add(account, !running);
    },
    [manager, showWorkbench],
  );

  const liveCount = useMemo(() => state.entries.filter(hasLiveSession).length, [state.entries]);
  return useMemo(() => ({ manager, state, target, liveCount, openRemote }), [manager, state, target, liveCount, openRemote]);
}
