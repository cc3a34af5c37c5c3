// A disposable session as the agent sees it.
import type { EphemeralSessionSnapshot } from "../foundation/shellRecords";

export function sessionDescription(snapshot: EphemeralSessionSnapshot) {
  return {
    sessionId: snapshot.sessionId,
    headless: snapshot.headless,
    environmentOs: snapshot.environmentOs,
    fingerprintId: snapshot.fingerprintId,
    idleTimeoutSec: snapshot.idleTimeoutSecs,
    expiresAt: new Date(snapshot.expiresAtMs).toISOString(),
  };
}
