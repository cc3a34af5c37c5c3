// What the start and stop roads need from the page around them: the proxy
// list (through the query cache), the views to refresh, and the clock.
import type { QueryClient } from '@tanstack/react-query';

import { proxiesApi } from '../../api/service';
import { pageTimers, type Timers } from '../../foundation/timers';
import { PROXIES_QUERY_KEY, type ProxyRecord } from '../../proxies';

export interface RuntimeContext {
  /** The organisation's proxies. */
  networkProfiles(): Promise<ProxyRecord[]>;
  timers: Timers;
}

export function runtimeContext(queryClient: QueryClient, timers: Timers = pageTimers): RuntimeContext {
  return {
    networkProfiles: async () =>
      (
        await queryClient.fetchQuery({
          queryKey: PROXIES_QUERY_KEY,
          queryFn: () => proxiesApi.list(),
        })
      ).items,
    timers,
  };
}
