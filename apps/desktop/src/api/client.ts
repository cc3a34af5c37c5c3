// The one client of the organisation's service: the bearer token, JSON bodies
// and one error form for failed answers.
import { API_BASE_URL } from '../foundation/config';
import { PAGE_EVENTS, raisePageEvent, tokenStore } from '../foundation/storage';

/** A failed service request: the message is the text shown to the user. */
export class ApiError extends Error {
  readonly status: number;

  constructor(message: string, status: number) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
  }
}

function failureMessage(body: unknown, status: number): string {
  const message = typeof body === 'object' && body !== null ? (body as { message?: unknown }).message : undefined;
  if (message !== undefined && message !== null) return String(message);
  return `请求失败（${status}）`;
}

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

/** Sends `path` (beginning with "/") to the service; resolves with the answer's JSON (undefined for 204). */
export async function request<T = unknown>(path: string, init: RequestInit = {}): Promise<T> {
  const headers = new Headers(init.headers);
  if (init.body !== undefined && init.body !== null && !(init.body instanceof FormData)) {
    headers.set('Content-Type', 'application/json');
  }
  const token = tokenStore.read();
  if (token !== null) headers.set('Authorization', `Bearer ${token}`);

  const response = await fetch(`${API_BASE_URL}${path}`, { ...init, headers });
  if (!response.ok) {
    const body: unknown = await response.json().catch(() => ({}));
    if (response.status === 401) handleUnauthorized(token);
    throw new ApiError(failureMessage(body, response.status), response.status);
  }
  if (response.status === 204) return undefined as T;
  return (await response.json()) as T;
}

/** A JSON body for `request`. */
export function jsonBody(value: unknown): string {
  return JSON.stringify(value);
}
