// The account list's state and its flows: the filters and the applied search,
// the cursor paging that starts again whenever they change, the list read, the
// one error shown above the table, the inline binding updates, and the
// archive, restore and recover actions with their confirmations.
import { useState } from 'react';

import type { Account, AccountUpdateBody } from '../../api/records/accountRecord';
import { findGroup, useGroupTree } from '../../groups';
import { useProxiesQuery } from '../../proxies';
import { currentCursor, FIRST_PAGE, nextPage, pagingText, previousPage, type CursorStack } from '../../ui/pagingStack';
import { useDebouncedValue } from '../../ui/useDebouncedValue';
import { useNavigation, usePageState, useSignedIn } from '../../workspace/workspaceContext';
import { useAccountList, useArchiveAccount, useRestoreAccount, useUpdateAccount } from '../accountQueries';
import { filtersKey, listParameters, NO_FILTERS } from '../listParameters';
import { useRemote } from '../remote/RemoteWorkbenchProvider';
import { useRowRuntime } from './rowRuntime';
import { errorMessage } from '../../foundation/errorMessage';

const SEARCH_DELAY_MS = 250;

type FilterChoice = keyof typeof NO_FILTERS;

function useAppliedSearch(text: string): string {
  return useDebouncedValue(text.trim(), SEARCH_DELAY_MS);
}

export function useAccountListPage() {
  const navigation = useNavigation();
  const pageState = usePageState();
  const remote = useRemote();
  const { permissions } = useSignedIn();
  const { selectedGroup, showArchived, accountSearch } = pageState;
  const tree = useGroupTree();
  const proxies = useProxiesQuery();
  const runtime = useRowRuntime();
  const update = useUpdateAccount();
  const archive = useArchiveAccount();
  const restore = useRestoreAccount();
  const search = useAppliedSearch(accountSearch);
  const [choices, setChoices] = useState(NO_FILTERS);
  const [archiving, setArchiving] = useState<Account | null>(null);
  const [recovering, setRecovering] = useState<Account | null>(null);
  const [actionError, setActionError] = useState<{ subject: string; message: string } | null>(null);
  const [updatingIds, setUpdatingIds] = useState<ReadonlySet<string>>(new Set());

  const filters = { ...choices, archived: showArchived, search };
  const key = filtersKey(filters, selectedGroup);
  const [paging, setPaging] = useState<{ key: string; stack: CursorStack }>({ key, stack: FIRST_PAGE });
  // Any change of filters, search or group starts again at the first page,
  // also when the filters later return to earlier values.
  if (paging.key !== key) setPaging({ key, stack: FIRST_PAGE });
  const stack = paging.key === key ? paging.stack : FIRST_PAGE;
  const list = useAccountList(listParameters(filters, selectedGroup, currentCursor(stack)));

  const setChoice = (field: FilterChoice, value: string) => setChoices((current) => ({ ...current, [field]: value }));
  const title =
    selectedGroup === null
      ? '全部账号'
      : selectedGroup === 'ungrouped'
        ? '未分组'
        : (findGroup(tree.data ?? [], selectedGroup)?.name ?? '账号');

  const items = list.data?.items ?? [];
  const total = list.data?.total ?? 0;
  const stopFailure = runtime.stopFailures.find((failure) =>
    items.some((account) => account.id === failure.accountId && account.state !== 'available'),
  );
  const nameOf = (accountId: string) => items.find((account) => account.id === accountId)?.displayName;
  const startFailure = runtime.startFailures[0];
  const shownError = startFailure
    ? { subject: startFailure.name ?? nameOf(startFailure.accountId), message: startFailure.message }
    : stopFailure
      ? { subject: nameOf(stopFailure.accountId), message: stopFailure.message }
      : actionError;

  const toggleArchived = () => {
    setChoice('state', '');
    pageState.setShowArchived(!showArchived);
  };

  const run = async (account: Account, action: () => Promise<unknown>) => {
    setActionError(null);
    try {
      await action();
      return true;
    } catch (error) {
      setActionError({ subject: account.displayName, message: errorMessage(error) });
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

  const confirmArchive = async () => {
    if (archiving) await run(archiving, () => archive.mutateAsync(archiving.id));
    setArchiving(null);
  };

  const confirmRecover = async () => {
    if (recovering) await run(recovering, () => runtime.recover(recovering.id));
    setRecovering(null);
  };

  return {
    navigation,
    remote,
    permissions,
    selectedGroup,
    showArchived,
    accountSearch,
    setAccountSearch: pageState.setAccountSearch,
    proxies,
    runtime,
    choices,
    setChoice,
    toggleArchived,
    title,
    list,
    items,
    total,
    shownError,
    filtered: search !== '' || Object.values(choices).some(Boolean),
    paging: {
      text: pagingText(stack, total),
      canGoBack: stack.length > 1,
      previous: () => setPaging({ key, stack: previousPage(stack) }),
      next: () => setPaging({ key, stack: nextPage(stack, list.data?.nextCursor) }),
    },
    isUpdating: (accountId: string) => updatingIds.has(accountId),
    updateBinding: (account: Account, fields: AccountUpdateBody) => void updateBinding(account, fields),
    restore: (account: Account) => void run(account, () => restore.mutateAsync(account.id)),
    archiving,
    askArchive: setArchiving,
    confirmArchive,
    cancelArchive: () => setArchiving(null),
    recovering,
    askRecover: setRecovering,
    confirmRecover,
    cancelRecover: () => setRecovering(null),
  };
}
