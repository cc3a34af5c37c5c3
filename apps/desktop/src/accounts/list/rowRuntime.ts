// What the account list needs of this device's account browsers: pending
// accounts, stored leases, the start and stop with their last errors, and
// recover.
import { useSyncExternalStore } from "react";

import { leaseStore, useRecoverLeaseMutation } from "../leases";
import { usePendingAccounts, useStartAccountMutation, useStopAccountMutation } from "../runtime";
import type { Account } from "../accountRecord";

export interface RowRuntime {
  isPending(accountId: string): boolean;
  hasStoredLease(accountId: string): boolean;
  /** Clears the last stop error, then starts the account here. */
  start(account: Account): void;
  /** Clears the last start error, then stops the account here. */
  stop(accountId: string): void;
  startError: string | null;
  /** The last failed stop and its account. */
  stopError: { accountId: string; message: string } | null;
  recover(accountId: string): Promise<unknown>;
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function useRowRuntime(): RowRuntime {
  const pending = usePendingAccounts();
  const leases = useSyncExternalStore(
    (listener) => leaseStore.subscribe(listener),
    () => leaseStore.all(),
  );
  const start = useStartAccountMutation();
  const stop = useStopAccountMutation();
  const recover = useRecoverLeaseMutation();
  return {
    isPending: (accountId) => pending.has(accountId),
    hasStoredLease: (accountId) => Object.hasOwn(leases, accountId),
    start: (account) => {
      stop.reset();
      start.mutate({ account });
    },
    stop: (accountId) => {
      start.reset();
      stop.mutate(accountId);
    },
    startError: start.error ? messageOf(start.error) : null,
    stopError: stop.error && stop.variables ? { accountId: stop.variables, message: messageOf(stop.error) } : null,
    recover: (accountId) => recover.mutateAsync(accountId),
  };
}
