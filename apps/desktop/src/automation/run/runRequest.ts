// The request id of a direct run: kept while the account and the inputs stay
// the same, so a retry after a failure asks the service for the same run.

export interface RunRequest {
  key: string;
  id: string;
}

function requestKey(accountId: string, inputs: Record<string, unknown>): string {
  const sorted = Object.keys(inputs)
    .sort()
    .map((key) => [key, inputs[key]]);
  return JSON.stringify([accountId, sorted]);
}

/** The request for this account and these inputs: the previous one when they are unchanged. */
export function runRequestFor(
  previous: RunRequest | null,
  accountId: string,
  inputs: Record<string, unknown>,
  newId: () => string = () => crypto.randomUUID(),
): RunRequest {
  const key = requestKey(accountId, inputs);
  return previous?.key === key ? previous : { key, id: newId() };
}
