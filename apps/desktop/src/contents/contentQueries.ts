// The content library on the shared query cache.
import { keepPreviousData, useQuery, useQueryClient } from '@tanstack/react-query';
import { useCallback } from 'react';

import { contentFilters, contentQueryKeys, contentStatistics, getContent, listContents, type ContentFilter } from './contentService';

export const STATISTICS_REFRESH_MS = 30_000;

export function useContentList(filter: ContentFilter) {
  return useQuery({
    queryKey: contentQueryKeys.list(filter),
    queryFn: ({ signal }) => listContents(filter, signal),
    placeholderData: keepPreviousData,
  });
}

export function useContent(contentId: string | null) {
  return useQuery({
    queryKey: contentQueryKeys.one(contentId ?? ''),
    queryFn: ({ signal }) => getContent(contentId ?? '', signal),
    enabled: contentId !== null,
    refetchOnWindowFocus: false,
  });
}

export function useContentFilters() {
  return useQuery({ queryKey: contentQueryKeys.filters, queryFn: ({ signal }) => contentFilters(signal) });
}

/** The statistics of a content, re-read every 30 seconds while `shown`. */
export function useContentStatistics(contentId: string, shown: boolean) {
  return useQuery({
    queryKey: contentQueryKeys.statistics(contentId),
    queryFn: ({ signal }) => contentStatistics(contentId, signal),
    enabled: shown,
    refetchInterval: shown ? STATISTICS_REFRESH_MS : false,
  });
}

/** Marks the lists and the filter lists stale after a change to any content. */
export function useContentsChanged() {
  const queryClient = useQueryClient();
  return useCallback(
    () =>
      Promise.all([
        queryClient.invalidateQueries({ queryKey: contentQueryKeys.all }),
        queryClient.invalidateQueries({ queryKey: contentQueryKeys.filters }),
      ]),
    [queryClient],
  );
}
