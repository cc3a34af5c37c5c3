// The signed-in identity, as the service's "/auth/me" describes it.
import { useQuery } from '@tanstack/react-query';

import { authApi } from '../api/service';

export type { Identity } from '../api/records/identityRecords';

export const IDENTITY_QUERY_KEY = ['identity', 'me'] as const;

/** The current identity; a failure is not retried (the loading screen offers "重试"). */
export function useIdentityQuery() {
  return useQuery({ queryKey: IDENTITY_QUERY_KEY, queryFn: () => authApi.me(), retry: false });
}
