// The workspace's cloud-workbench manager: one per signed-in workspace,
// enabled with the operate permission, stopped with the workspace. It refreshes
// the accounts views showing an account whose session appears, ends or changes
// phase. The remote starts' request ids are kept on the query cache for the
// signed-in identity, so that one the service has not decided on outlives the
// manager.
import { useQueryClient } from '@tanstack/react-query';
import { useCallback, useEffect, useMemo, useState, useSyncExternalStore } from 'react';

import { pageTimers } from '../../foundation/timers';
import { keptRequestIds } from '../../api/keptRequestIds';
import { useSignedIn } from '../../workspace/workspaceContext';
import type { Account } from '../../api/records/accountRecord';
import { deviceId } from '../leases';
import { RemoteSessionManager, type RemoteManagerState } from './remoteManager';
import { hasLiveSession, isRemoteOccupied } from './remoteRecords';
import { remoteService } from './remoteService';
import { showsAnyAccount } from '../../api/queryKeys';

/** The account the open-remote action asked for; the time makes a second request for it count as new. */
export interface RemoteTarget {
  accountId: string;
  at: number;
}

export interface RemoteWorkbench {
  manager: RemoteSessionManager;
  state: RemoteManagerState;
  target: RemoteTarget | null;
  /** Entries whose session has not ended; undefined until the accounts are listed and while their listing fails. */
  liveCount: number | undefined;
  /** Shows the workbench with the account first and tracks it, asking for a start unless it already runs there. */
  openRemote(account: Account): void;
}

/** The count of live sessions, unknown while the accounts are not listed or their last listing failed. */
export function liveSessionCount(state: RemoteManagerState): number | undefined {
  return state.loaded && state.syncError === '' ? state.entries.filter(hasLiveSession).length : undefined;
}

export function useRemoteWorkbench(operate: boolean, showWorkbench: () => void): RemoteWorkbench {
  const queryClient = useQueryClient();
  const { scope } = useSignedIn();
  const [manager] = useState(
    () =>
      new RemoteSessionManager({
        service: remoteService,
        timers: pageTimers,
        randomUUID: () => crypto.randomUUID(),
        deviceId: () => deviceId(),
        requestIds: keptRequestIds(queryClient, 'remote-starts', scope),
        onSessionsChanged: (accountIds) => void queryClient.invalidateQueries({ predicate: showsAnyAccount(new Set(accountIds)) }),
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

  const liveCount = useMemo(() => liveSessionCount(state), [state]);
  return useMemo(() => ({ manager, state, target, liveCount, openRemote }), [manager, state, target, liveCount, openRemote]);
}
