// The service's records of cloud browsers: a remote session on the service's
// machines, the request that asks for one, and the workbench's entry per
// account that the manager keeps.
import type { Account } from '../../api/records/accountRecord';
import { id, number, readWith, record, text, textOrNull, texts, z } from '../../api/read';

export type RemotePhase = 'accepted' | 'provisioning' | 'running' | 'stopping' | 'committing' | 'released' | 'failed' | 'recovering';

export interface RemoteSession {
  id: string;
  phase: RemotePhase | string;
  controllerDeviceId: string;
  controlEpoch: number;
  createdAt: string;
  [field: string]: unknown;
}

/** A start request: "bound", "cancelled", "expired", "failed" or a waiting state. */
export interface StartRequest {
  id: string;
  state: string;
  /** Why it waits; "account_busy" while another holder has the account. */
  reason?: string | null;
  session?: RemoteSession | null;
  [field: string]: unknown;
}

/** What the control and take-control requests answer. */
export interface ControlAnswer {
  session: RemoteSession;
  mediaUrl?: string | null;
}

/** The manager's entry of one account. */
export interface RemoteEntry {
  account: Account;
  session?: RemoteSession;
  startRequest?: StartRequest;
  /** The live picture's address; empty without a picture. */
  mediaUrl: string;
  error: string;
  busy: boolean;
}

const ACTIVE_PHASES: ReadonlySet<string> = new Set(['accepted', 'provisioning', 'running']);
const ENDED_PHASES: ReadonlySet<string> = new Set(['released', 'failed']);
const SETTLED_REQUEST_STATES: ReadonlySet<string> = new Set(['bound', 'cancelled', 'expired', 'failed']);

export const isActivePhase = (phase: string) => ACTIVE_PHASES.has(phase);
export const isEndedPhase = (phase: string) => ENDED_PHASES.has(phase);

/** A start request still waiting for a session. */
export const isWaiting = (request: StartRequest) => !SETTLED_REQUEST_STATES.has(request.state);

/** A record with a "state" field is a start request; without it, a session. */
export function isStartRequest(record: StartRequest | RemoteSession): record is StartRequest {
  return typeof (record as { state?: unknown }).state === 'string';
}

/** The entry's session has not ended (the navigation's and the header's count). */
export const hasLiveSession = (entry: Pick<RemoteEntry, 'session'>) => entry.session !== undefined && !isEndedPhase(entry.session.phase);

export const hasActiveSession = (entry: Pick<RemoteEntry, 'session'>) => entry.session !== undefined && isActivePhase(entry.session.phase);

/** The account is held by a cloud browser. */
export const isRemoteOccupied = (account: Pick<Account, 'occupiedBy'>) => account.occupiedBy?.type === 'remote_agent';

/** A picture address is used only when it parses as "https:". */
export function httpsAddress(value: unknown): string {
  if (typeof value !== 'string') return '';
  try {
    return new URL(value).protocol === 'https:' ? value : '';
  } catch {
    return '';
  }
}

// ---- reading the service's answers ----------------------------------------------

const sessionSchema = record({ id: id(), phase: text(), controllerDeviceId: text(), controlEpoch: number(0), createdAt: text() });

const startRequestSchema = record({
  id: id(),
  state: z.string(),
  reason: textOrNull(),
  session: sessionSchema.nullable().optional().catch(null),
});

export const readRemoteSession = (answer: unknown): RemoteSession => readWith(sessionSchema, answer, '云端会话');
/** The account's active session; an answer that is no session means none. */
export const readActiveSession = (answer: unknown): RemoteSession | null =>
  sessionSchema
    .nullable()
    .catch(null)
    .parse(answer ?? null);
export const readStartRequest = (answer: unknown): StartRequest => readWith(startRequestSchema, answer, '启动请求');
/** A start request, or from an older service the session itself (a record without a text "state"). */
export const readStartAnswer = (answer: unknown): StartRequest | RemoteSession =>
  typeof (answer as { state?: unknown } | null)?.state === 'string' ? readStartRequest(answer) : readRemoteSession(answer);
export const readControlAnswer = (answer: unknown): ControlAnswer =>
  readWith(record({ session: sessionSchema, mediaUrl: textOrNull() }), answer, '云端会话');
export const readOpenRequestAccounts = (answer: unknown): string[] =>
  record({ accountIds: texts() }).catch({ accountIds: [] }).parse(answer).accountIds;
