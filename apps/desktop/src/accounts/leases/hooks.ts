// The lease keeper in React: the loop mounted by the signed-in workspace, the
// stored lease of an account for the views, and the recover action.
import { useMutation, useQueryClient } from '@tanstack/react-query';
import { useEffect, useSyncExternalStore } from 'react';

import { ACCOUNTS_KEY, GROUPS_KEY } from '../../api/queryKeys';
import { startLeaseKeeper } from './keeperLoop';
import { leaseLapses } from './leaseLapses';
import type { LeaseRecord } from './leaseRecord';
import { leaseService } from './leaseService';
import { leaseStore } from './leaseStore';

/** Runs the keeper loop (desktop only) while the calling component is mounted. */
export function useLeaseKeeper(): void {
  const queryClient = useQueryClient();
  useEffect(
    () =>
      startLeaseKeeper({
        onStopped: () => {
          void queryClient.invalidateQueries({ queryKey: ACCOUNTS_KEY });
          void queryClient.invalidateQueries({ queryKey: GROUPS_KEY });
        },
        onStopFailed: () => void queryClient.invalidateQueries({ queryKey: ACCOUNTS_KEY }),
      }),
    [queryClient],
  );
}

/** The lease this device holds for the account, kept current. */
export function useStoredLease(accountId: string): LeaseRecord | undefined {
  return useSyncExternalStore(
    (listener) => leaseStore.subscribe(listener),
    () => leaseStore.get(accountId),
  );
}

/** The accounts whose browser was closed for its lease, the latest first. */
export function useLeaseLapses(): readonly string[] {
  return useSyncExternalStore(
    (listener) => leaseLapses.subscribe(listener),
    () => leaseLapses.accounts(),
  );
}

/** "解除待恢复": ends a recovering lease at the service; the accounts and groups views reload. */
export function useRecoverLeaseMutation() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (accountId: string) => leaseService.recover(accountId),
    onSuccess: () =>
      Promise.all([queryClient.invalidateQueries({ queryKey: ACCOUNTS_KEY }), queryClient.invalidateQueries({ queryKey: GROUPS_KEY })]),
  });
}
