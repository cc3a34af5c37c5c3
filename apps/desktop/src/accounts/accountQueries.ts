// The accounts' queries and changes on the shared query cache. Every change
// refreshes the accounts and groups views when it succeeds.
import { keepPreviousData, useMutation, useQuery, useQueryClient } from '@tanstack/react-query';

import { accountsApi, type AccountListQuery } from '../api/service';
import { reloadIfUnknown } from '../api/unknownOutcome';
import type { AccountCreationBody, AccountUpdateBody } from '../api/records/accountRecord';
import { ACCOUNTS_KEY, accountDetailKey, accountListKey, GROUPS_KEY } from '../api/queryKeys';

export { ACCOUNTS_KEY, accountDetailKey, accountListKey, GROUPS_KEY };

const REFRESH_MS = 15_000;

/** One page of the list: refetched every 15 s, also in the background, the previous page shown meanwhile. */
export function useAccountList(query: AccountListQuery, enabled = true) {
  return useQuery({
    queryKey: accountListKey(query),
    queryFn: () => accountsApi.list(query),
    refetchInterval: REFRESH_MS,
    refetchIntervalInBackground: true,
    placeholderData: keepPreviousData,
    enabled,
  });
}

export function useAccountDetail(id: string) {
  return useQuery({ queryKey: accountDetailKey(id), queryFn: () => accountsApi.get(id) });
}

/** Reloads the accounts and groups views. */
export function useRefreshAccountViews() {
  const queryClient = useQueryClient();
  return () =>
    Promise.all([queryClient.invalidateQueries({ queryKey: ACCOUNTS_KEY }), queryClient.invalidateQueries({ queryKey: GROUPS_KEY })]);
}

export function useUpdateAccount() {
  const refresh = useRefreshAccountViews();
  return useMutation({
    mutationFn: ({ id, fields }: { id: string; fields: AccountUpdateBody }) => accountsApi.update(id, fields),
    onSuccess: refresh,
    onError: reloadIfUnknown(refresh),
  });
}

export function useCreateAccount() {
  const refresh = useRefreshAccountViews();
  return useMutation({
    mutationFn: (fields: AccountCreationBody) => accountsApi.create(fields),
    onSuccess: refresh,
    onError: reloadIfUnknown(refresh),
  });
}

export function useArchiveAccount() {
  const refresh = useRefreshAccountViews();
  return useMutation({ mutationFn: (id: string) => accountsApi.archive(id), onSuccess: refresh, onError: reloadIfUnknown(refresh) });
}

export function useRestoreAccount() {
  const refresh = useRefreshAccountViews();
  return useMutation({ mutationFn: (id: string) => accountsApi.restore(id), onSuccess: refresh, onError: reloadIfUnknown(refresh) });
}
