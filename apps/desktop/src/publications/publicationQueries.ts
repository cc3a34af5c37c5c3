// Publishing on the shared query cache.
import { keepPreviousData, useQuery, useQueryClient } from '@tanstack/react-query';
import { useCallback } from 'react';

import type { TikTokMediaType } from './channelRules';
import { readAllConnections } from './connections';
import { publicationService } from './publicationService';

export const PUBLICATIONS_REFRESH_MS = 5_000;

export const publicationQueryKeys = {
  ofContent: (contentId: string) => ['publications', contentId] as const,
  list: (contentId: string, offset: number) => ['publications', contentId, offset] as const,
  providers: ['platform-providers'] as const,
  connections: ['publication-connections'] as const,
  assets: (connectionId: string) => ['publication-assets', connectionId] as const,
  preview: (contentId: string, revision: number, connectionId: string, assetId: string, mediaType: TikTokMediaType) =>
    ['publication-preview', contentId, revision, connectionId, assetId, mediaType] as const,
};

/** One page of a content's publications, re-read every 5 seconds while shown. */
export function usePublications(contentId: string, offset: number) {
  return useQuery({
    queryKey: publicationQueryKeys.list(contentId, offset),
    queryFn: () => publicationService.list(contentId, offset),
    placeholderData: keepPreviousData,
    refetchInterval: PUBLICATIONS_REFRESH_MS,
  });
}

/** Marks a content's publication pages stale. */
export function usePublicationsChanged(contentId: string) {
  const queryClient = useQueryClient();
  return useCallback(
    () => queryClient.invalidateQueries({ queryKey: publicationQueryKeys.ofContent(contentId) }),
    [queryClient, contentId],
  );
}

export function useProviders() {
  return useQuery({ queryKey: publicationQueryKeys.providers, queryFn: publicationService.providers });
}

export function usePublishingConnections() {
  return useQuery({
    queryKey: publicationQueryKeys.connections,
    queryFn: () => readAllConnections(publicationService.connections),
  });
}

export function useConnectionAssets(connectionId: string | null) {
  return useQuery({
    queryKey: publicationQueryKeys.assets(connectionId ?? ''),
    queryFn: () => publicationService.assets(connectionId ?? ''),
    enabled: connectionId !== null,
  });
}

/** The TikTok account's settings: read afresh each time the form opens, never retried. */
export function useTikTokPreview(
  contentId: string,
  revision: number,
  target: { connectionId: string; assetId: string; mediaType: TikTokMediaType },
) {
  return useQuery({
    queryKey: publicationQueryKeys.preview(contentId, revision, target.connectionId, target.assetId, target.mediaType),
    queryFn: () => publicationService.preview(contentId, target),
    retry: false,
    gcTime: 0,
    refetchOnMount: 'always',
  });
}
