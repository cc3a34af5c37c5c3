// The start and stop of account browsers as mutations of the query cache, so
// every view can watch them, and the set of accounts with one under way.
import { type QueryClient, useMutation, useMutationState, useQueryClient } from '@tanstack/react-query';
import { useMemo, useSyncExternalStore } from 'react';

import { isDesktop } from '../../foundation/desktop';
import { PROXIES_QUERY_KEY } from '../../proxies';
import { ACCOUNTS_KEY } from '../../api/queryKeys';
import { runtimeContext } from './runtimeContext';
import { STOP_DESKTOP_ONLY } from './shellCalls';
import { startAccount } from './startAccount';
import type { StartInput } from './startInput';
import { stopAccountBrowser, stopFlows } from './stopFlow';
import { undoneStarts } from './undoneStarts';

export const START_MUTATION_KEY = ['account-runtime', 'start'] as const;
export const STOP_MUTATION_KEY = ['account-runtime', 'stop'] as const;

/**
 * The start mutation: the accounts and proxy views reload when it settles,
 * but its outcome is shown at once, not after the lists have loaded again.
 */
export function startMutationOptions(queryClient: QueryClient) {
  return {
    mutationKey: START_MUTATION_KEY,
    mutationFn: (input: StartInput) => startAccount(input, runtimeContext(queryClient)),
    onSettled: () => {
      void queryClient.invalidateQueries({ queryKey: ACCOUNTS_KEY });
      void queryClient.invalidateQueries({ queryKey: PROXIES_QUERY_KEY });
    },
  };
}

/** Starts an account's browser here. */
export function useStartAccountMutation() {
  return useMutation(startMutationOptions(useQueryClient()));
}

/** The stop mutation's work: the account's stop flow; resolves with the account id. */
export async function stopAccount(accountId: string): Promise<string> {
  if (!isDesktop()) throw new Error(STOP_DESKTOP_ONLY);
  await stopAccountBrowser(accountId);
  return accountId;
}

/** Stops an account's browser here (commit and release included); the accounts view reloads when it settles. */
export function useStopAccountMutation() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationKey: STOP_MUTATION_KEY,
    mutationFn: stopAccount,
    onSettled: () => queryClient.invalidateQueries({ queryKey: ACCOUNTS_KEY }),
  });
}

/** The account ids whose stop flow runs now, quiet ones left out (a row shows "处理中"). */
export function useStopsInProgress(): readonly string[] {
  return useSyncExternalStore(
    (listener) => stopFlows.subscribe(listener),
    () => stopFlows.accounts(),
  );
}

/** When each account's last start that failed after taking a lease told its failure. */
export function useUndoneStarts(): ReadonlyMap<string, number> {
  return useSyncExternalStore(
    (listener) => undoneStarts.subscribe(listener),
    () => undoneStarts.all(),
  );
}

/** Accounts with a start or stop pending or a stop flow under way: their rows' controls are disabled. */
export function usePendingAccounts(): ReadonlySet<string> {
  const starts = useMutationState({
    filters: { mutationKey: START_MUTATION_KEY, status: 'pending' },
    select: (mutation) => (mutation.state.variables as StartInput | undefined)?.account.id,
  });
  const stops = useMutationState({
    filters: { mutationKey: STOP_MUTATION_KEY, status: 'pending' },
    select: (mutation) => mutation.state.variables as string | undefined,
  });
  const flows = useStopsInProgress();
  return useMemo(() => {
    const ids = new Set<string>(flows);
    for (const id of [...starts, ...stops]) if (id) ids.add(id);
    return ids;
  }, [starts, stops, flows]);
}
