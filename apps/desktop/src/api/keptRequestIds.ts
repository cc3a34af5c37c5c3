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
  /** The subjects whose ids are kept. */
  subjects(): string[];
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
    subjects: () =>
      client
        .getQueriesData<string>({ queryKey: [KEPT_REQUEST_IDS, kind, scope] })
        .filter(([, requestId]) => requestId !== undefined)
        .map(([key]) => String(key[3])),
  };
}

/**
 * Statuses of the service's own answers that ask for the same request later:
 * it timed out waiting for it, it is too early, or too many come.
 */
const TRY_LATER = new Set([408, 425, 429]);

/**
 * Whether a creation's failure is the service's own refusal of that request
 * (its error form, a 4xx other than the "try later" ones): a new press may
 * send a new id. A "try later" or a 503 took nothing on either
 * (`wasNotTakenOn`), but the id is kept through them: the retry they ask for
 * is the same request, and its id sent again is harmless. Anything else (no
 * answer, a gateway's or proxy's page, the service's own 500) may have stored
 * it or may store it still, and the id is kept.
 */
export function isServiceRefusal(failure: unknown): boolean {
  return (
    failure instanceof ApiError && failure.fromService && failure.status >= 400 && failure.status < 500 && !TRY_LATER.has(failure.status)
  );
}

/**
 * Whether a failed answer says that the request was not taken on, so nothing
 * was stored and nothing will be: the service's own 4xx (its refusal, and its
 * "try later" ones too), or a 503 (busy), whoever answered it. A guard that
 * cannot be sent again with its key (one without a request id) ends there, or
 * it would lock what the person may do again; a kept id may outlive a "try
 * later" (`isServiceRefusal`), as sending it again is harmless. Anything else
 * (no answer, a gateway's page, the service's own 500) may have stored it.
 */
export function wasNotTakenOn(failure: unknown): boolean {
  if (!(failure instanceof ApiError)) return false;
  return (failure.fromService && failure.status >= 400 && failure.status < 500) || failure.status === 503;
}
