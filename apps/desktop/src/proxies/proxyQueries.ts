// The proxies query and the changes to proxies, on the shared query cache.
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useMemo } from 'react';

import { proxiesApi } from '../api/service';
import { reloadIfUnknown } from '../api/unknownOutcome';
import { useHealthMarks } from './healthMarks';
import type { ProxyBody, ProxyView } from '../api/records/proxyRecord';
import { ACCOUNTS_KEY } from '../api/queryKeys';

export const PROXIES_QUERY_KEY = ['network-profiles'] as const;

/** The organisation's proxies, each with this device's health mark. */
export function useProxiesQuery() {
  const { marks, version } = useHealthMarks();
  const query = useQuery({
    queryKey: PROXIES_QUERY_KEY,
    queryFn: () => proxiesApi.list(),
  });
  const proxies = useMemo<ProxyView[] | undefined>(
    () => query.data?.items.map((proxy) => ({ ...proxy, healthStatus: marks.statusOf(proxy) })),
    // The marks change in place: their version is what changes when a mark does.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [query.data, marks, version],
  );
  return { ...query, proxies };
}

function useRefreshAfterChange() {
  const queryClient = useQueryClient();
  return () =>
    Promise.all([
      queryClient.invalidateQueries({ queryKey: PROXIES_QUERY_KEY }),
      queryClient.invalidateQueries({ queryKey: ACCOUNTS_KEY }),
    ]);
}

export interface SaveProxyInput {
  /** Absent for a new proxy. */
  id?: string;
  body: ProxyBody;
}

/** Creates or updates a proxy; the proxy list and the accounts views reload after it. */
export function useSaveProxy() {
  const refresh = useRefreshAfterChange();
  return useMutation({
    mutationFn: ({ id, body }: SaveProxyInput) => (id === undefined ? proxiesApi.create({ ...body }) : proxiesApi.update(id, { ...body })),
    onSuccess: refresh,
    onError: reloadIfUnknown(refresh),
  });
}

/** Deletes a proxy; the proxy list and the accounts views reload after it. */
export function useDeleteProxy() {
  const refresh = useRefreshAfterChange();
  return useMutation({
    mutationFn: (id: string) => proxiesApi.remove(id),
    onSuccess: refresh,
    onError: reloadIfUnknown(refresh),
  });
}
