// The request id of a direct run: kept while the script version, the account
// and the inputs stay the same, so a retry after a failure asks the service
// for the same run. A run the service has not yet decided on (its answer
// lost, a proxy's page, a "busy" or "too many requests" in its place) also
// keeps its id for the script, the version, the account and the inputs on the
// query cache, for the signed-in identity (`keptRequestIds`), so the dialog
// opened afresh asks for that same run, and a run of another version gets a
// new id.
import type { QueryClient } from '@tanstack/react-query';

import { keptRequestIds, type KeptRequestIds } from '../../api/keptRequestIds';

export interface RunRequest {
  key: string;
  id: string;
}

/** What a direct run is asked with: the script version, the account and the inputs. */
export interface RunAsked {
  version: number;
  accountId: string;
  inputs: Record<string, unknown>;
}

function requestKey({ version, accountId, inputs }: RunAsked): string {
  const sorted = Object.keys(inputs)
    .sort()
    .map((key) => [key, inputs[key]]);
  return JSON.stringify([version, accountId, sorted]);
}

/** The request for this version, account and inputs: the previous one when they are unchanged. */
export function runRequestFor(
  previous: RunRequest | null,
  asked: RunAsked,
  newId: (key: string) => string = () => crypto.randomUUID(),
): RunRequest {
  const key = requestKey(asked);
  return previous?.key === key ? previous : { key, id: newId(key) };
}

/** The undecided direct runs of a script, by request key, for the signed-in identity. */
export interface UndecidedRuns {
  /** The kept id of an undecided run with this key, else a new one. */
  idFor(key: string): string;
  keep(request: RunRequest): void;
  /** The service decided on the run (it began, or the service refused it). */
  forget(request: RunRequest): void;
}

export function undecidedRuns(client: QueryClient, scope: string, scriptId: string): UndecidedRuns {
  const kept: KeptRequestIds = keptRequestIds(client, 'script-runs', scope);
  const subject = (key: string) => `${scriptId}:${key}`;
  return {
    idFor: (key) => kept.get(subject(key)) ?? crypto.randomUUID(),
    keep: (request) => kept.keep(subject(request.key), request.id),
    forget: (request) => kept.forget(subject(request.key)),
  };
}
