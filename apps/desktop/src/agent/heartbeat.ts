// Tells the gateway every 5 s who is signed in, so that agents act only for a
// present, non-auditor user with a token; null withdraws that identity.
import type { Identity } from '../foundation/shellRecords';
import type { Timers } from '../foundation/timers';

export const HEARTBEAT_MS = 5_000;

export interface SignedIn {
  user: { id: string };
  organization: { id: string };
  role: string;
}

export function heartbeatIdentity(principal: SignedIn | null, token: string | null): Identity | null {
  if (!principal || principal.role === 'auditor' || token === null) return null;
  return { userId: principal.user.id, organizationId: principal.organization.id };
}

/**
 * Sends the identity at once and every 5 s; stopping sends null. Failures of
 * the send are ignored.
 */
export function startHeartbeat(
  send: (identity: Identity | null) => Promise<unknown>,
  identity: () => Identity | null,
  timers: Timers,
): () => void {
  const beat = () => void send(identity()).catch(() => undefined);
  beat();
  const handle = timers.setInterval(beat, HEARTBEAT_MS);
  return () => {
    timers.clearInterval(handle);
    void send(null).catch(() => undefined);
  };
}
