// The page's queries and the reloads that follow its changes. Nothing is
// patched locally except a saved connection, whose answer replaces the cached one.
import { useQuery, type QueryClient } from '@tanstack/react-query';

import { platformService } from './platformService';
import { SESSION_POLL_MS, sessionWaiting, type AuthorizationSession, type PlatformConnection } from './platformRecords';

export const platformKeys = {
  providers: ['platform-providers'] as const,
  connectionPages: ['platform-connections'] as const,
  connections: (offset: number) => ['platform-connections', offset] as const,
  connection: (id: string) => ['platform-connection', id] as const,
  assets: (id: string) => ['platform-assets', id] as const,
  events: (id: string) => ['platform-events', id] as const,
  session: (sessionId: string) => ['platform-session', sessionId] as const,
  browserOptions: (search: string) => ['platform-browser-options', search] as const,
};

export function useProviders() {
  return useQuery({ queryKey: platformKeys.providers, queryFn: platformService.providers });
}

export function useConnectionPage(offset: number) {
  return useQuery({ queryKey: platformKeys.connections(offset), queryFn: () => platformService.connections(offset) });
}

export function useConnection(id: string) {
  return useQuery({ queryKey: platformKeys.connection(id), queryFn: () => platformService.connection(id) });
}

export function useAssets(id: string) {
  return useQuery({ queryKey: platformKeys.assets(id), queryFn: () => platformService.assets(id) });
}

/** The connection's events; read only while their tab is shown. */
export function useEvents(id: string, shown: boolean) {
  return useQuery({ queryKey: platformKeys.events(id), queryFn: () => platformService.events(id), enabled: shown });
}

export function useBrowserAccountOptions(search: string) {
  return useQuery({ queryKey: platformKeys.browserOptions(search), queryFn: () => platformService.browserAccounts(search) });
}

/**
 * The authorization session, read every 2 s while it waits (one retry after a
 * failed read), starting from the answer that opened it.
 */
export function useSessionPoll(session: AuthorizationSession | null) {
  return useQuery({
    queryKey: platformKeys.session(session?.id ?? ''),
    queryFn: () => platformService.session(session!.id),
    enabled: session !== null,
    initialData: session ?? undefined,
    staleTime: SESSION_POLL_MS,
    retry: 1,
    refetchInterval: (query) => (sessionWaiting(query.state.data?.status) ? SESSION_POLL_MS : false),
  });
}

/** Reloads the connection, its assets and its events. */
export function reloadConnection(client: QueryClient, id: string) {
  return Promise.all([
    client.invalidateQueries({ queryKey: platformKeys.connection(id) }),
    client.invalidateQueries({ queryKey: platformKeys.assets(id) }),
    client.invalidateQueries({ queryKey: platformKeys.events(id) }),
  ]);
}

export function reloadConnectionList(client: QueryClient) {
  return client.invalidateQueries({ queryKey: platformKeys.connectionPages });
}

/** A saved connection: the answer replaces the cached one and the views reload. */
export function storeSavedConnection(client: QueryClient, connection: PlatformConnection) {
  client.setQueryData(platformKeys.connection(connection.id), connection);
  return Promise.all([reloadConnectionList(client), reloadConnection(client, connection.id)]);
}
