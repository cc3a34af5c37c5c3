// A lease as the service hands it out, its binding for the shell's commands,
// and the identity rules that decide which stored record, answer or browser
// belongs to which lease.
import type { LeaseBinding, RuntimeSnapshot } from '../../foundation/shellRecords';
import { isFencingToken, type LeaseRecord } from '../../api/records/leaseRecord';

export { FENCING_TOKEN_MESSAGE, isFencingToken, readLeaseAnswer, readLeaseRecord, type LeaseRecord } from '../../api/records/leaseRecord';

/** The four fields the shell's commands take, in their order. */
export function leaseBinding(lease: LeaseRecord): LeaseBinding {
  return {
    leaseId: lease.leaseId,
    sessionId: lease.sessionId,
    deviceId: lease.deviceId,
    fencingToken: lease.fencingToken,
  };
}

/** Two records denote one lease: equal leaseId, sessionId and fencingToken. */
export function sameLease(a: Pick<LeaseRecord, 'leaseId' | 'sessionId' | 'fencingToken'>, b: typeof a): boolean {
  return a.leaseId === b.leaseId && a.sessionId === b.sessionId && isFencingToken(a.fencingToken) && a.fencingToken === b.fencingToken;
}

/** A lease record and a browser of the shell belong together: equal account, lease, session and token. */
export function leaseMatchesSnapshot(lease: LeaseRecord, snapshot: RuntimeSnapshot): boolean {
  return lease.accountId === snapshot.accountId && sameLease(lease, snapshot);
}

export function isEphemeralLease(lease: LeaseRecord): boolean {
  return lease.userDataMode === 'ephemeral';
}

/** The time the lease ends unless renewed; null when absent or unreadable (never expires). */
export function leaseExpiry(lease: LeaseRecord): number | null {
  if (typeof lease.expiresAt !== 'string') return null;
  const time = Date.parse(lease.expiresAt);
  return Number.isNaN(time) ? null : time;
}
