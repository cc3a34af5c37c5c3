// What the account list's rows do beyond start and stop: the inline binding
// updates, restore, and archive and recover behind their confirmations, with
// the one error shown above the table (a failed start first, then a failed
// stop of an account still in use, then a browser closed for its lease, then
// the last failed action).
import { useState } from 'react';

import type { Account, AccountUpdateBody } from '../../api/records/accountRecord';
import { errorMessage } from '../../foundation/errorMessage';
import { LEASE_LAPSE_MESSAGE } from '../leases';
import { useArchiveAccount, useRestoreAccount, useUpdateAccount } from '../accountQueries';
import { useRowRuntime } from './rowRuntime';

interface ShownError {
  subject: string | undefined;
  message: string;
  /** Closes the message. */
  dismiss(): void;
}

/** An action on one account that waits for its confirmation. */
function useConfirmation(act: (account: Account) => Promise<unknown>) {
  const [subject, setSubject] = useState<Account | null>(null);
  return {
    subject,
    ask: setSubject,
    confirm: async () => {
      if (subject) await act(subject);
      setSubject(null);
    },
    cancel: () => setSubject(null),
  };
}

export function useAccountActions(items: readonly Account[]) {
  const runtime = useRowRuntime();
  const update = useUpdateAccount();
  const archive = useArchiveAccount();
  const restore = useRestoreAccount();
  const [actionError, setActionError] = useState<ShownError | null>(null);
  const [updatingIds, setUpdatingIds] = useState<ReadonlySet<string>>(new Set());

  const run = async (account: Account, action: () => Promise<unknown>) => {
    setActionError(null);
    try {
      await action();
      return true;
    } catch (error) {
      setActionError({ subject: account.displayName, message: errorMessage(error), dismiss: () => setActionError(null) });
      return false;
    }
  };

  const updateBinding = async (account: Account, fields: AccountUpdateBody) => {
    setUpdatingIds((current) => new Set(current).add(account.id));
    await run(account, () => update.mutateAsync({ id: account.id, fields }));
    setUpdatingIds((current) => {
      const next = new Set(current);
      next.delete(account.id);
      return next;
    });
  };

  const archiving = useConfirmation((account) => run(account, () => archive.mutateAsync(account.id)));
  const recovering = useConfirmation((account) => run(account, () => runtime.recover(account.id)));

  const stopFailure = runtime.stopFailures.find((failure) =>
    items.some((account) => account.id === failure.accountId && account.state !== 'available'),
  );
  const nameOf = (accountId: string) => items.find((account) => account.id === accountId)?.displayName;
  const startFailure = runtime.startFailures[0];
  const lapsed = runtime.leaseLapses.find((accountId) => items.some((account) => account.id === accountId));
  const dismiss = (accountId: string) => () => runtime.dismissFailures(accountId);
  const shownError: ShownError | null = startFailure
    ? {
        subject: startFailure.name ?? nameOf(startFailure.accountId),
        message: startFailure.message,
        dismiss: dismiss(startFailure.accountId),
      }
    : stopFailure
      ? { subject: nameOf(stopFailure.accountId), message: stopFailure.message, dismiss: dismiss(stopFailure.accountId) }
      : lapsed
        ? { subject: nameOf(lapsed), message: LEASE_LAPSE_MESSAGE, dismiss: dismiss(lapsed) }
        : actionError;

  return {
    runtime,
    shownError,
    isUpdating: (accountId: string) => updatingIds.has(accountId),
    updateBinding: (account: Account, fields: AccountUpdateBody) => void updateBinding(account, fields),
    restore: (account: Account) => void run(account, () => restore.mutateAsync(account.id)),
    archiving,
    recovering,
  };
}
