// The one client of the organisation's service: the bearer token, JSON bodies,
// time limits and cancellation, and one error form for failed answers. Public
// pages and the release check use it too, as anonymous calls.
import { API_BASE_URL } from '../foundation/config';
import { PAGE_EVENTS, raisePageEvent, tokenStore } from '../foundation/storage';
import { anySignal, timeoutSignal } from '../foundation/timers';

/**
 * A failed service request: the message is the text shown to the user. A
 * request that got no usable answer (no connection, its time limit, a body
 * that is not JSON) has status 0 or the answer's status and an empty message,
 * so that each page shows its own fallback and never the browser's English
 * error text. `fromService` tells whether a failed answer's body was the
 * service's own error form (JSON with a "message"), not a page that
 * something between the program and the service answered in its place.
 */
export class ApiError extends Error {
  readonly status: number;
  readonly fromService: boolean;

  constructor(message: string, status: number, fromService = true) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    this.fromService = fromService;
  }
}

/** The "message" of a failed answer's body, when it has one (an empty one too: the page then shows its own fallback). */
export function answerMessage(body: unknown): string | undefined {
  if (typeof body !== 'object' || body === null) return undefined;
  const message = (body as { message?: unknown }).message;
  return typeof message === 'string' ? message : undefined;
}

export interface RequestOptions extends RequestInit {
  /** A public call: no token, no cookies, no referrer. */
  anonymous?: boolean;
  /** The token to send instead of the stored one (null: none). */
  token?: string | null;
  /**
   * Gives up after this long, failing as a request without an answer.
   * Without it a request gives up after `REQUEST_TIME_LIMIT_MS`, an upload
   * (a multipart form) never.
   */
  timeoutMs?: number;
  /** The text of a failed answer, from its status and the service's own "message". */
  failureText?: (status: number, serviceMessage: string | undefined) => string;
}

/**
 * How long a request waits for its answer unless its caller says otherwise:
 * a service that does not answer ends in the page's failure text, not in a
 * wait without end.
 */
export const REQUEST_TIME_LIMIT_MS = 30_000;

const defaultFailureText = (status: number, serviceMessage: string | undefined) => serviceMessage ?? `请求失败（${status}）`;

/**
 * A 401 for a request that carried a token signs the device out, but only when
 * that token is still the stored one: an answer that arrives late for an older
 * session must not end the newer one.
 */
export function handleUnauthorized(sentToken: string | null): void {
  if (sentToken === null || tokenStore.read() !== sentToken) return;
  tokenStore.remove();
  raisePageEvent(PAGE_EVENTS.unauthorized);
}

function signalOf(own: AbortSignal | null | undefined, timeoutMs: number | undefined): AbortSignal | undefined {
  return anySignal(own, timeoutMs === undefined ? undefined : timeoutSignal(timeoutMs));
}

/**
 * Sends `path` (beginning with "/") to the service and resolves with the
 * answer when it succeeded; a failed answer fails with an `ApiError`.
 */
export async function send(path: string, options: RequestOptions = {}): Promise<Response> {
  const { anonymous = false, token: given, timeoutMs, failureText = defaultFailureText, signal: ownSignal, ...init } = options;
  const headers = new Headers(init.headers);
  if (init.body !== undefined && init.body !== null && !(init.body instanceof FormData)) {
    headers.set('Content-Type', 'application/json');
  }
  const token = anonymous ? null : given === undefined ? tokenStore.read() : given;
  if (token !== null) headers.set('Authorization', `Bearer ${token}`);
  const privacy: RequestInit = anonymous ? { credentials: 'omit', referrerPolicy: 'no-referrer' } : {};

  let response: Response;
  try {
    const limit = timeoutMs ?? (init.body instanceof FormData ? undefined : REQUEST_TIME_LIMIT_MS);
    response = await fetch(`${API_BASE_URL}${path}`, { ...init, ...privacy, headers, signal: signalOf(ownSignal, limit) });
  } catch (error) {
    // A call cancelled by its caller fails as cancelled; a signed-in call
    // without an answer (its default time limit too) keeps the browser's own
    // error, which the pages read as "no connection".
    if (ownSignal?.aborted || (!anonymous && timeoutMs === undefined)) throw error;
    throw new ApiError('', 0);
  }
  if (!response.ok) {
    const body: unknown = await response.json().catch(() => ({}));
    if (response.status === 401) handleUnauthorized(token);
    const serviceMessage = answerMessage(body);
    throw new ApiError(failureText(response.status, serviceMessage), response.status, serviceMessage !== undefined);
  }
  return response;
}

/**
 * `send`, resolving with the answer's JSON (undefined for 204). The answer is
 * of no known type: each operation reads it where it enters the program.
 */
export async function request(path: string, options: RequestOptions = {}): Promise<unknown> {
  const response = await send(path, options);
  if (response.status === 204) return undefined;
  try {
    return (await response.json()) as unknown;
  } catch (error) {
    if (options.signal?.aborted) throw error;
    throw new ApiError('', response.status);
  }
}

/** A JSON body for `request`. */
export function jsonBody(value: unknown): string {
  return JSON.stringify(value);
}
