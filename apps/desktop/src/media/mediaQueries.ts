// The media library on the shared query cache.
import { keepPreviousData, useQuery, useQueryClient } from '@tanstack/react-query';

import { reloadIfUnknown } from '../api/unknownOutcome';

import { libraryImports } from './libraryImports';
import { mediaApi, type MediaFilter } from './mediaService';

export const MEDIA_LIST_REFRESH_MS = 30_000;
/** Card access answers are kept, and renewed, for 50 minutes. */
export const CARD_ACCESS_LIFETIME_MS = 3_000_000;

export const mediaQueryKeys = {
  all: ['media-assets'] as const,
  list: (scope: string, filter: MediaFilter) => ['media-assets', scope, filter] as const,
  access: (scope: string, mediaId: string) => ['media-access', scope, mediaId] as const,
};

/** The library's list; a read of it shows the person what an undecided import stored, if anything. */
export function useMediaList(scope: string, filter: MediaFilter) {
  const imports = libraryImports(useQueryClient(), scope);
  return useQuery({
    queryKey: mediaQueryKeys.list(scope, filter),
    queryFn: ({ signal }) => imports.read(() => mediaApi.list(filter, signal)),
    refetchInterval: MEDIA_LIST_REFRESH_MS,
    placeholderData: keepPreviousData,
  });
}

/** A card's access addresses: asked once, kept and renewed every 50 minutes. */
export function useCardAccess(scope: string, mediaId: string, enabled: boolean) {
  return useQuery({
    queryKey: [...mediaQueryKeys.access(scope, mediaId), 'card'],
    queryFn: ({ signal }) => mediaApi.access(mediaId, signal),
    enabled,
    staleTime: CARD_ACCESS_LIFETIME_MS,
    gcTime: CARD_ACCESS_LIFETIME_MS,
    refetchInterval: CARD_ACCESS_LIFETIME_MS,
  });
}

/** A change's failure handler: the library's lists are read again when its answer never came. */
export function useReloadIfUnknown() {
  const queryClient = useQueryClient();
  return reloadIfUnknown(() => queryClient.invalidateQueries({ queryKey: mediaQueryKeys.all }));
}
