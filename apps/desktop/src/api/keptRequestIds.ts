// The request id of a creation that the service has not yet decided (its
// answer lost, a proxy's page, a "busy" or "too many requests" in its place),
// kept on the query cache by kind, signed-in identity (the storage scope) and
// subject, so that it outlives the view that sent it: a retry, even from a
// view opened afresh, sends that same id, and the service stores the thing
// once. The cache is emptied at sign-out and sign-in, and a team switch loads
// the window afresh, so an id never passes to another identity.
import type { QueryClient } from '@tanstack/react-query';

import { ApiError } from './client';

/** The kept ids of one kind of creation, for one signed-in identity. */
export interface KeptRequestIds {
  /** The subject's kept request id, if one is kept. */
  get(subject: string): string | undefined;
  /** Keeps `requestId` for the subject until the service decides on it. */
  keep(subject: string, requestId: string): void;
  /** The service decided (or the creation ended): the next creation gets a new id. */
  forget(subject: string): void;
}

const KEPT_REQUEST_IDS = 'kept-request-ids';

export function keptRequestIds(client: QueryClient, kind: string, scope: string): KeptRequestIds {
  const keyOf = (subject: string) => [KEPT_REQUEST_IDS, kind, scope, subject] as const;
  return {
    get: (subject) => client.getQueryData<string>(keyOf(subject)),
    keep(subject, requestId) {
      // Nothing observes the entry: without this the cache would let it go after a while.
      client.setQueryDefaults([KEPT_REQUEST_IDS], { gcTime: Infinity });
      client.setQueryData(keyOf(subject), requestId);
    },
    forget: (subject) => client.removeQueries({ queryKey: keyOf(subject), exact: true }),
  };
}

/**
 * Statuses of the service's own answers that say nothing about the request
 * itself: it timed out waiting for it, it is too early, or too many come.
 */
const NOT_DECIDED = new Set([408, 425, 429]);

/**
 * Whether a creation's failure is the service's own refusal of that request
 * (its error form, a 4xx other than the "try later" ones): it stored nothing,
 * and a new press may send a new id. Anything else (no answer, a gateway's or
 * proxy's page, a 429 or a 503, the service's own 5xx) may have stored it or
 * may store it still, and the id is kept.
 */
export function isServiceRefusal(failure: unknown): boolean {
  return (
    failure instanceof ApiError && failure.fromService && failure.status >= 400 && failure.status < 500 && !NOT_DECIDED.has(failure.status)
  );
}
