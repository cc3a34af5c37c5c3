import { QueryClient } from '@tanstack/react-query';

/** The page's one query cache: one retry after a failure, no refetch on window focus. */
export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: { retry: 1, refetchOnWindowFocus: false },
    },
  });
}
