// The request id of a task's run whose creation got no answer, kept on the
// query cache so that it outlives the tab: pressing "立即运行" again, even
// after leaving the account and coming back, asks the service for that same
// run. The cache is emptied at sign-out and sign-in, and a team switch loads
// the window afresh, so an id never passes to another identity; the key holds
// the storage scope besides.
import type { QueryClient } from '@tanstack/react-query';

const UNANSWERED_RUNS = ['unanswered-task-runs'] as const;
const keyOf = (scope: string, taskId: string) => [...UNANSWERED_RUNS, scope, taskId] as const;

/** The kept request id of the task's run, else a new one. */
export function runRequestId(client: QueryClient, scope: string, taskId: string): string {
  return client.getQueryData<string>(keyOf(scope, taskId)) ?? crypto.randomUUID();
}

/** Keeps the request id of a run whose creation is of unknown outcome (and no longer, when it is known). */
export function keepRunRequestId(client: QueryClient, scope: string, taskId: string, requestId: string | null): void {
  if (requestId === null) {
    client.removeQueries({ queryKey: keyOf(scope, taskId), exact: true });
    return;
  }
  // Nothing observes the entry: without this the cache would let it go after a while.
  client.setQueryDefaults(UNANSWERED_RUNS, { gcTime: Infinity });
  client.setQueryData(keyOf(scope, taskId), requestId);
}
