// The AI workbenches on the shared query cache: models, the shown job (read
// every 2,000 ms while it is worked on) and the histories.
import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { useEffect, useRef } from 'react';

import { mediaApi, mediaQueryKeys } from '../media';
import { inProgress } from './aiRecords';
import { aiApi } from './aiService';

export const JOB_POLL_MS = 2_000;
export const GENERATION_HISTORY_POLL_MS = 4_000;
export const OPERATION_HISTORY_POLL_MS = 5_000;
/** A finished operation (and a source image's access) is read again after 50 minutes. */
export const SETTLED_OPERATION_POLL_MS = 3_000_000;

export const aiQueryKeys = {
  models: (scope: string) => ['ai-models', scope] as const,
  generation: (scope: string, id: string) => ['content-ai-generation', scope, id] as const,
  generations: (scope: string, contentId: string | null) => ['content-ai-generations', scope, contentId ?? ''] as const,
  operation: (scope: string, id: string) => ['ai-operation', scope, id] as const,
  operations: (scope: string) => ['ai-operations', scope] as const,
};

export function useModels(scope: string) {
  return useQuery({
    queryKey: aiQueryKeys.models(scope),
    queryFn: ({ signal }) => aiApi.models(signal),
    select: (page) => page.items ?? [],
  });
}

export function useGeneration(scope: string, id: string | null) {
  return useQuery({
    queryKey: aiQueryKeys.generation(scope, id ?? ''),
    queryFn: ({ signal }) => aiApi.generation(id ?? '', signal),
    enabled: id !== null,
    refetchInterval: (query) => (inProgress(query.state.data?.state) ? JOB_POLL_MS : false),
  });
}

export function useGenerationHistory(scope: string, contentId: string | null, offset: number) {
  return useQuery({
    queryKey: [...aiQueryKeys.generations(scope, contentId), offset],
    queryFn: ({ signal }) => aiApi.generations(contentId, offset, signal),
    refetchInterval: GENERATION_HISTORY_POLL_MS,
    placeholderData: keepPreviousData,
  });
}

/** The current task: every 2,000 ms until it is loaded and while it is worked on, then every 50 minutes. */
export function useOperation(scope: string, id: string | null) {
  return useQuery({
    queryKey: aiQueryKeys.operation(scope, id ?? ''),
    queryFn: ({ signal }) => aiApi.operation(id ?? '', signal),
    enabled: id !== null,
    refetchInterval: (query) => {
      const state = query.state.data?.state;
      return state === undefined || inProgress(state) ? JOB_POLL_MS : SETTLED_OPERATION_POLL_MS;
    },
  });
}

export function useOperationHistory(scope: string, offset: number) {
  return useQuery({
    queryKey: [...aiQueryKeys.operations(scope), offset],
    queryFn: ({ signal }) => aiApi.operations(offset, signal),
    refetchInterval: OPERATION_HISTORY_POLL_MS,
    placeholderData: keepPreviousData,
  });
}

/** The addresses of a source image, kept for 50 minutes. */
export function useSourceAccess(scope: string, mediaId: string | null) {
  return useQuery({
    queryKey: [...mediaQueryKeys.access(scope, mediaId ?? ''), 'ai-source'],
    queryFn: ({ signal }) => mediaApi.access(mediaId ?? '', signal),
    enabled: mediaId !== null,
    staleTime: SETTLED_OPERATION_POLL_MS,
    gcTime: SETTLED_OPERATION_POLL_MS,
  });
}

/** Calls `onFinished` when a job read earlier as queued or running is read in another state. */
export function useFinished(state: string | undefined, onFinished: () => void): void {
  const previous = useRef(state);
  const latest = useRef(onFinished);
  latest.current = onFinished;
  useEffect(() => {
    const before = previous.current;
    previous.current = state;
    if (inProgress(before) && state !== undefined && !inProgress(state)) latest.current();
  }, [state]);
}
