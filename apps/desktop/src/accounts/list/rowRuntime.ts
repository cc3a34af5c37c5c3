// What the account list needs of this device's account browsers: pending
// accounts, stored leases, the starts undone after taking a lease, the start
// and stop with the failures they left per account, the browsers closed for
// their lease, and recover.
import { useCallback, useState, useSyncExternalStore } from 'react';

import { leaseLapses, leaseStore, useLeaseLapses, useRecoverLeaseMutation } from '../leases';
import { usePendingAccounts, useStartAccountMutation, useStopAccountMutation, useUndoneStarts } from '../runtime';
import type { Account } from '../../api/records/accountRecord';
import { errorMessage } from '../../foundation/errorMessage';

export interface RowFailure {
  accountId: string;
  /** The account's name, when the row knew it. */
  name?: string;
  message: string;
}

export interface RowRuntime {
  isPending(accountId: string): boolean;
  /**
   * This device holds a stored lease of the account that a browser here may
   * still use: not one whose browser was closed because it could not be renewed.
   */
  usesStoredLease(accountId: string): boolean;
  /** When the account's last start that failed after taking a lease told its failure. */
  undoneAt(accountId: string): number | undefined;
  /** Clears the account's last stop failure, then starts the account here. */
  start(account: Account): void;
  /** Clears the account's last start failure, then stops the account here. */
  stop(accountId: string): void;
  /** Failed starts, the latest first. */
  startFailures: readonly RowFailure[];
  /** Failed stops, the latest first. */
  stopFailures: readonly RowFailure[];
  /** Accounts whose browser was closed because its lease could not be renewed, the latest first. */
  leaseLapses: readonly string[];
  /** Forgets the account's start and stop failures and its closed browser (the person closed the message). */
  dismissFailures(accountId: string): void;
  recover(accountId: string): Promise<unknown>;
}

const without = (failures: readonly RowFailure[], accountId: string) => failures.filter((failure) => failure.accountId !== accountId);

/**
 * Each start and stop keeps its own outcome: rows started or stopped while
 * another row is busy do not lose each other's failures.
 */
export function useRowRuntime(): RowRuntime {
  const pending = usePendingAccounts();
  const leases = useSyncExternalStore(
    (listener) => leaseStore.subscribe(listener),
    () => leaseStore.all(),
  );
  const { mutateAsync: startAsync } = useStartAccountMutation();
  const { mutateAsync: stopAsync } = useStopAccountMutation();
  const undone = useUndoneStarts();
  const recover = useRecoverLeaseMutation();
  const lapses = useLeaseLapses();
  const [startFailures, setStartFailures] = useState<readonly RowFailure[]>([]);
  const [stopFailures, setStopFailures] = useState<readonly RowFailure[]>([]);

  const start = useCallback(
    (account: Account) => {
      setStopFailures((current) => without(current, account.id));
      setStartFailures((current) => without(current, account.id));
      leaseLapses.dismiss(account.id);
      startAsync({ account }).catch((error: unknown) =>
        setStartFailures((current) => [
          { accountId: account.id, name: account.displayName, message: errorMessage(error) },
          ...without(current, account.id),
        ]),
      );
    },
    [startAsync],
  );
  const stop = useCallback(
    (accountId: string) => {
      setStartFailures((current) => without(current, accountId));
      setStopFailures((current) => without(current, accountId));
      stopAsync(accountId).catch((error: unknown) =>
        setStopFailures((current) => [{ accountId, message: errorMessage(error) }, ...without(current, accountId)]),
      );
    },
    [stopAsync],
  );

  return {
    isPending: (accountId) => pending.has(accountId),
    usesStoredLease: (accountId) => Object.hasOwn(leases, accountId) && !leaseLapses.closedFor(leases[accountId]),
    undoneAt: (accountId) => undone.get(accountId),
    start,
    stop,
    startFailures,
    stopFailures,
    leaseLapses: lapses,
    dismissFailures: (accountId) => {
      setStartFailures((current) => without(current, accountId));
      setStopFailures((current) => without(current, accountId));
      leaseLapses.dismiss(accountId);
    },
    recover: (accountId) => recover.mutateAsync(accountId),
  };
}
