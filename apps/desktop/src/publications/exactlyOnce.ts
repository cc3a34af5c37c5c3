// A publication is submitted exactly once: its request, with its idempotency
// key, is kept in session storage until the service has answered definitively,
// so a retry or a reload resends the same request instead of making a new one.
import type { ApiError } from '../api/client';
import { isServiceRefusal } from '../api/keptRequestIds';

export interface PendingRequestStore {
  read(key: string): unknown;
  write(key: string, request: unknown): void;
  remove(key: string): void;
}

/** The store in the browser session (one entry per target). */
export function sessionRequestStore(storage: Storage = window.sessionStorage): PendingRequestStore {
  return {
    read(key) {
      const text = storage.getItem(key);
      if (text === null) return null;
      try {
        return JSON.parse(text) as unknown;
      } catch {
        return null;
      }
    },
    write(key, request) {
      storage.setItem(key, JSON.stringify(request));
    },
    remove(key) {
      storage.removeItem(key);
    },
  };
}

/**
 * Statuses with which the service has refused the request: resending it
 * cannot succeed. Only the service's own answer counts; the same status on a
 * page that a proxy or gateway answered in its place says nothing of the
 * request.
 */
const DEFINITE_REFUSALS = new Set([400, 401, 403, 404, 409, 422]);

const refusedByService = (error: unknown): error is ApiError =>
  isServiceRefusal(error) && DEFINITE_REFUSALS.has((error as ApiError).status);

export type SubmitOutcome<P> =
  { kind: 'submitted'; publication: P } | { kind: 'refused'; error: ApiError } | { kind: 'unconfirmed'; error: unknown };

/**
 * Sends the stored request of `key` when there is one, else the one `build`
 * makes (with a fresh idempotency key); the request stays stored unless the
 * service accepted it or definitely refused it.
 */
export async function submitOnce<R, P>(
  store: PendingRequestStore,
  key: string,
  build: () => R,
  send: (request: R) => Promise<P>,
): Promise<SubmitOutcome<P>> {
  const stored = store.read(key);
  const request = stored !== null && stored !== undefined ? (stored as R) : build();
  store.write(key, request);
  try {
    const publication = await send(request);
    store.remove(key);
    return { kind: 'submitted', publication };
  } catch (error) {
    if (refusedByService(error)) {
      store.remove(key);
      return { kind: 'refused', error };
    }
    return { kind: 'unconfirmed', error };
  }
}

export const TIKTOK_UNCONFIRMED = '发布请求已发送，正在确认结果。重试会使用同一个请求，不会重新创建任务。';
export const INSTAGRAM_UNCONFIRMED = '正在确认提交结果。重试使用同一请求，不会重复创建任务。';
