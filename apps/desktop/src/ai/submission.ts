// What a failed submission means for the request behind it. Only a definite
// refusal by the service (a 4xx other than 408) ends the request; a time-out
// (408), a server failure or a lost answer may have created the job, so the
// request is kept and may only be resent unchanged.
import { ApiError } from '../api/client';
import { failureText } from '../foundation/failureText';

export const FAILURE_FALLBACK = '操作失败，请重试';

export function isDefiniteRefusal(error: unknown): boolean {
  return error instanceof ApiError && error.status >= 400 && error.status < 500 && error.status !== 408;
}

/** The text a failed service call shows: its message, else "操作失败，请重试". */
export function aiFailureText(error: unknown): string {
  return failureText(error, FAILURE_FALLBACK);
}
