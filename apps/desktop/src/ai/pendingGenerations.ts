// A writing panel's submission that the service has not yet decided on (its
// answer lost, a proxy's page, a "busy" or "too many requests" in its place),
// kept for the content's AI session and the signed-in identity on the query
// cache (`keptRequestIds`, the request kept as the JSON it is sent as): the
// panel closed and opened again, or the content left and opened again, shows
// it unconfirmed and resends it unchanged, same "id". A reload ends it, as
// it ends the panel.
import type { QueryClient } from '@tanstack/react-query';

import { keptRequestIds } from '../api/keptRequestIds';
import type { GenerationRequest } from './aiRecords';

export interface PendingGenerations {
  /** The undecided request of the AI session, if one is kept. */
  read(sessionId: string | null): GenerationRequest | null;
  /** Keeps the request until the service decides on it. */
  keep(request: GenerationRequest): void;
  /** The service decided, or the person set the request aside. */
  forget(request: GenerationRequest): void;
}

export function pendingGenerations(client: QueryClient, scope: string): PendingGenerations {
  const kept = keptRequestIds(client, 'ai-generation-requests', scope);
  return {
    read(sessionId) {
      const text = sessionId === null ? undefined : kept.get(sessionId);
      return text === undefined ? null : (JSON.parse(text) as GenerationRequest);
    },
    keep: (request) => kept.keep(request.sessionId, JSON.stringify(request)),
    forget: (request) => kept.forget(request.sessionId),
  };
}
