// Whether work for one request should go on: the loop still runs, the token
// of the request's start is still the stored one, the deadline has not come
// and the gateway still waits for the answer.
import { AGENT_MESSAGES } from './messages';

export interface ActiveCheckInput {
  cancelled(): boolean;
  /** The bearer token stored when the request was taken, or null. */
  token: string | null;
  readToken(): string | null;
  now(): number;
  deadlineAt: number;
  requestActive(): Promise<boolean>;
}

export function activeCheck(input: ActiveCheckInput): () => Promise<void> {
  const still = () => !input.cancelled() && input.token !== null && input.readToken() === input.token && input.now() < input.deadlineAt;
  return async () => {
    if (!still()) throw new Error(AGENT_MESSAGES.inactive);
    const active = await input.requestActive();
    if (!active || !still()) throw new Error(AGENT_MESSAGES.inactive);
  };
}
