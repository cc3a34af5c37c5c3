// A write whose request left and whose answer never came (its time limit, a
// cut connection, the page leaving, a gateway between the program and the
// service answering in its place): the service may have carried it out or
// not. Such a write is told as unknown, never as a failure to try again, so
// that nobody repeats what may already be stored.
import { ApiError, request, type RequestOptions } from './client';

/** What the user is told about a write whose outcome is not known. */
export const UNKNOWN_OUTCOME_TEXT = '操作结果未知，请刷新列表确认后再重试';

/** A write whose answer never came; its cause is the request's own failure. */
export class UnknownOutcome extends Error {
  constructor(cause: unknown) {
    super(UNKNOWN_OUTCOME_TEXT, { cause });
    this.name = 'UnknownOutcome';
  }
}

/** The browser's failures of a request without an answer: its network error, an abort, a time limit. */
const NO_ANSWER_FAILURES = new Set(['TypeError', 'AbortError', 'TimeoutError']);

/**
 * The statuses with which a gateway or proxy between the program and the
 * service says that the service's answer did not reach it: the request may
 * have been carried out. (A 503 says the request was not taken on.)
 */
const GATEWAY_LOST_ANSWER = new Set([502, 504]);

/**
 * Whether a request's failure means that no answer came: the browser's
 * network failure, an abort or a time limit, an answer cut before its body
 * could be read, or a gateway's 502 or 504 page in place of the service's
 * answer. An answer the service gave, a refusal included (its own error form,
 * whatever its status), is known. The failure is known by its name, whichever
 * realm made it.
 */
export function gotNoAnswer(failure: unknown): boolean {
  if (failure instanceof ApiError) {
    if (failure.status === 0 || (failure.status >= 200 && failure.status < 300)) return true;
    return GATEWAY_LOST_ANSWER.has(failure.status) && !failure.fromService;
  }
  return typeof failure === 'object' && failure !== null && NO_ANSWER_FAILURES.has(String((failure as { name?: unknown }).name));
}

/** Runs a write; a failure without an answer becomes an `UnknownOutcome`. */
export async function outcomeOf<T>(write: () => Promise<T>): Promise<T> {
  try {
    return await write();
  } catch (failure) {
    throw gotNoAnswer(failure) ? new UnknownOutcome(failure) : failure;
  }
}

/** `request` for a write: its answer's JSON, or an `UnknownOutcome` when none came. */
export function writeRequest(path: string, options: RequestOptions): Promise<unknown> {
  return outcomeOf(() => request(path, options));
}

/**
 * A write's failure handler that reads the affected list again when the
 * write's outcome is unknown: the list then shows whether it was stored.
 */
export function reloadIfUnknown(reload: () => unknown): (failure: unknown) => void {
  return (failure) => {
    if (failure instanceof UnknownOutcome) void reload();
  };
}
