// The automation pages' scripts and node catalogue on the shared query cache.
import { useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { useEffect } from 'react';

import { PAGE_EVENTS, raisePageEvent } from '../../foundation/storage';
import { automationApi, type AutomationScript } from '../../automation-engine';

export const automationQueryKeys = {
  scripts: ['automation', 'scripts'] as const,
  catalogue: ['automation', 'node-types'] as const,
  script: (id: string, version = 0) => ['automation', 'script', id, version] as const,
};

/** Every script the organisation sees, read again on "ostrelin:automation-scripts-changed". */
export function useAutomationScripts() {
  const query = useQuery({
    queryKey: automationQueryKeys.scripts,
    queryFn: async () => (await automationApi.listAutomationScripts())?.items ?? [],
    refetchOnWindowFocus: false,
    retry: false,
  });
  const { refetch } = query;
  useEffect(() => {
    const changed = () => void refetch();
    window.addEventListener(PAGE_EVENTS.automationScriptsChanged, changed);
    return () => window.removeEventListener(PAGE_EVENTS.automationScriptsChanged, changed);
  }, [refetch]);
  return query;
}

export function announceScriptsChanged(): void {
  raisePageEvent(PAGE_EVENTS.automationScriptsChanged);
}

export function useNodeCatalogue(enabled: boolean) {
  return useQuery({
    queryKey: automationQueryKeys.catalogue,
    queryFn: async () => (await automationApi.listAutomationNodeTypes())?.items ?? [],
    enabled,
    staleTime: 5 * 60_000,
    refetchOnWindowFocus: false,
  });
}

/**
 * A saved script takes its place in the list as the service orders it (in its
 * own place; a new one last, after the scripts made before it), so that the
 * list read again afterwards moves no row. The earlier public flag is kept
 * when the answer lacks it.
 */
export function rememberSavedScript(client: QueryClient, saved: AutomationScript): void {
  client.setQueryData<AutomationScript[]>(automationQueryKeys.scripts, (list) => {
    const earlier = list?.find((entry) => entry.id === saved.id);
    const entry =
      saved.isPublicPublished === undefined && earlier?.isPublicPublished !== undefined
        ? { ...saved, isPublicPublished: earlier.isPublicPublished }
        : saved;
    if (!list) return [entry];
    return earlier ? list.map((other) => (other.id === saved.id ? entry : other)) : [...list, entry];
  });
}

export function forgetScript(client: QueryClient, id: string): void {
  client.setQueryData<AutomationScript[]>(automationQueryKeys.scripts, (list) => list?.filter((entry) => entry.id !== id));
}

export function useScriptCache() {
  return useQueryClient();
}
