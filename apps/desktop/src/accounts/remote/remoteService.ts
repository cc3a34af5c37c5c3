// The service's remote-session endpoints. Every request is aborted after 10 s.
// The manager receives these as an object, so tests hand it their own. The
// writes (start, control, take control, stop, cancel) whose answer never came
// fail as of unknown outcome; each is safe to send again (a start resends its
// request id), so the manager keeps offering it.
import { accountListPath } from '../../api/service';
import { ApiError, jsonBody, request } from '../../api/client';
import { writeRequest } from '../../api/unknownOutcome';
import { pathSegment as seg } from '../../api/pathSegment';
import { timeoutSignal } from '../../foundation/timers';
import { readAccountPage, type AccountPage } from '../../api/records/accountRecord';
import {
  readActiveSession,
  readControlAnswer,
  readOpenRequestAccounts,
  readRemoteSession,
  readStartAnswer,
  readStartRequest,
  type ControlAnswer,
  type RemoteSession,
  type StartRequest,
} from './remoteRecords';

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
  /** Its answer is not read: the session is read again afterwards. */
  stop(sessionId: string, body: ControlBody): Promise<unknown>;
  /** The account's open start request, or null. */
  openStartRequest(accountId: string): Promise<StartRequest | null>;
  startRequest(requestId: string): Promise<StartRequest>;
  cancel(requestId: string): Promise<StartRequest>;
  /** The accounts that have open start requests; `signal` ends the request (its caller bounds it). */
  accountsWithOpenRequests(signal: AbortSignal): Promise<string[]>;
  /** One page of all accounts (100 a page); `signal` ends the request (its caller bounds it). */
  accountPage(cursor: string | undefined, signal: AbortSignal): Promise<AccountPage>;
}

const read = (path: string, signal: AbortSignal = timeoutSignal(REMOTE_REQUEST_TIMEOUT_MS)): Promise<unknown> => request(path, { signal });

/** A write: a POST with a JSON body, or with none. */
function post(path: string, body?: object): Promise<unknown> {
  const signal = timeoutSignal(REMOTE_REQUEST_TIMEOUT_MS);
  return writeRequest(path, body === undefined ? { method: 'POST', signal } : { method: 'POST', body: jsonBody(body), signal });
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
  activeSession: async (accountId) => readActiveSession(await read(`/accounts/${seg(accountId)}/remote-session`)),
  session: async (sessionId) => readRemoteSession(await read(`/remote-sessions/${seg(sessionId)}`)),
  async start(accountId, body) {
    try {
      return readStartAnswer(await post(`/accounts/${seg(accountId)}/remote-start-requests`, body));
    } catch (error) {
      // A service that knows no start requests starts the session directly.
      if (!isNotFound(error)) throw error;
      return readStartAnswer(await post(`/accounts/${seg(accountId)}/remote-start`, body));
    }
  },
  control: async (sessionId, body) => readControlAnswer(await post(`/remote-sessions/${seg(sessionId)}/control`, body)),
  takeControl: async (sessionId, body) => readControlAnswer(await post(`/remote-sessions/${seg(sessionId)}/take-control`, body)),
  stop: async (sessionId, body) => void (await post(`/remote-sessions/${seg(sessionId)}/stop`, body)),
  openStartRequest: (accountId) =>
    noneWhenNotFound(async () => readStartRequest(await read(`/accounts/${seg(accountId)}/remote-start-request`)), null),
  startRequest: async (requestId) => readStartRequest(await read(`/remote-start-requests/${seg(requestId)}`)),
  cancel: async (requestId) => readStartRequest(await post(`/remote-start-requests/${seg(requestId)}/cancel`)),
  accountsWithOpenRequests: async (signal) =>
    readOpenRequestAccounts(await noneWhenNotFound(() => read('/remote-start-requests', signal), null)),
  accountPage: async (cursor, signal) => readAccountPage(await read(accountListPath({ limit: 100, cursor }), signal)),
};
