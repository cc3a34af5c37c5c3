// The account totals of the side navigation: two one-item list queries whose
// "total" counts every match; refreshed every 15 s, also in the background.
import { useQuery } from '@tanstack/react-query';

import { accountsApi, type AccountListQuery } from '../../api/service';
import { accountListKey } from '../../api/queryKeys';

const REFRESH_MS = 15_000;

function useTotal(query: AccountListQuery) {
  const answer = useQuery({
    queryKey: accountListKey(query),
    queryFn: () => accountsApi.list(query),
    refetchInterval: REFRESH_MS,
    refetchIntervalInBackground: true,
  });
  return typeof answer.data?.total === 'number' ? answer.data.total : undefined;
}

/** The total of all accounts and of the ungrouped ones (undefined until known). */
export function useAccountTotals(): { all: number | undefined; ungrouped: number | undefined } {
  return { all: useTotal({ limit: 1 }), ungrouped: useTotal({ limit: 1, ungrouped: true }) };
}
