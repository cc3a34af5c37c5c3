// The service's remote-session endpoints. Every request is aborted after 10 s.
// The manager receives these as an object, so tests hand it their own.
import { accountListPath } from '../../api/service';
import { ApiError, jsonBody, request } from '../../api/client';
import { pathSegment as seg } from '../../api/pathSegment';
import { timeoutSignal } from '../../foundation/timers';
import { readAccountPage, type AccountPage } from '../../api/records/accountRecord';
import type { ControlAnswer, RemoteSession, StartRequest } from './remoteRecords';

export const REMOTE_REQUEST_TIMEOUT_MS = 10_000;

/** The body of control, take-control and stop. */
export interface ControlBody {
  deviceId: string;
  controlEpoch: number;
}

export interface StartBody {
  requestId: string;
  deviceId: string;
}

export interface RemoteService {
  /** The account's active session, or null. */
  activeSession(accountId: string): Promise<RemoteSession | null>;
  session(sessionId: string): Promise<RemoteSession>;
  /** A start request or, from an older service, the session. */
  start(accountId: string, body: StartBody): Promise<StartRequest | RemoteSession>;
  control(sessionId: string, body: ControlBody): Promise<ControlAnswer>;
  takeControl(sessionId: string, body: ControlBody): Promise<ControlAnswer>;
  stop(sessionId: string, body: ControlBody): Promise<unknown>;
  /** The account's open start request, or null. */
  openStartRequest(accountId: string): Promise<StartRequest | null>;
  startRequest(requestId: string): Promise<StartRequest>;
  cancel(requestId: string): Promise<StartRequest>;
  /** The accounts that have open start requests. */
  accountsWithOpenRequests(): Promise<string[]>;
  /** One page of all accounts (100 a page). */
  accountPage(cursor: string | undefined): Promise<AccountPage>;
}

const read = <T>(path: string) => request<T>(path, { signal: timeoutSignal(REMOTE_REQUEST_TIMEOUT_MS) });

/** A POST with a JSON body, or with none. */
function post<T>(path: string, body?: unknown): Promise<T> {
  const signal = timeoutSignal(REMOTE_REQUEST_TIMEOUT_MS);
  return request<T>(path, body === undefined ? { method: 'POST', signal } : { method: 'POST', body: jsonBody(body), signal });
}

const isNotFound = (error: unknown) => error instanceof ApiError && error.status === 404;

async function noneWhenNotFound<T, N>(call: () => Promise<T>, none: N): Promise<T | N> {
  try {
    return await call();
  } catch (error) {
    if (isNotFound(error)) return none;
    throw error;
  }
}

export const remoteService: RemoteService = {
  activeSession: (accountId) => read<RemoteSession | null>(`/accounts/${seg(accountId)}/remote-session`),
  session: (sessionId) => read<RemoteSession>(`/remote-sessions/${seg(sessionId)}`),
  async start(accountId, body) {
    try {
      return await post<StartRequest | RemoteSession>(`/accounts/${seg(accountId)}/remote-start-requests`, body);
    } catch (error) {
      // A service that knows no start requests starts the session directly.
      if (!isNotFound(error)) throw error;
      return post<StartRequest | RemoteSession>(`/accounts/${seg(accountId)}/remote-start`, body);
    }
  },
  control: (sessionId, body) => post<ControlAnswer>(`/remote-sessions/${seg(sessionId)}/control`, body),
  takeControl: (sessionId, body) => post<ControlAnswer>(`/remote-sessions/${seg(sessionId)}/take-control`, body),
  stop: (sessionId, body) => post<unknown>(`/remote-sessions/${seg(sessionId)}/stop`, body),
  openStartRequest: (accountId) => noneWhenNotFound(() => read<StartRequest>(`/accounts/${seg(accountId)}/remote-start-request`), null),
  startRequest: (requestId) => read<StartRequest>(`/remote-start-requests/${seg(requestId)}`),
  cancel: (requestId) => post<StartRequest>(`/remote-start-requests/${seg(requestId)}/cancel`),
  accountsWithOpenRequests: async () => {
    const answer = await noneWhenNotFound(() => read<{ accountIds?: string[] }>('/remote-start-requests'), null);
    return Array.isArray(answer?.accountIds) ? answer.accountIds : [];
  },
  accountPage: async (cursor) => readAccountPage(await read(accountListPath({ limit: 100, cursor }))),
};
