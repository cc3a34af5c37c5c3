// The keeper loop's heartbeat round over every stored lease: at most one
// round per 15 s in the whole page, the shell renewed only after the service
// accepted the heartbeat, and a lease the service refused or that expired
// given up here (browser stopped, record forgotten, the closed browser reported).
import { ApiError } from '../../api/client';
import type { RuntimeSnapshot } from '../../foundation/shellRecords';
import { pageTimers, type Timers } from '../../foundation/timers';
import { renewLease, stopLocalBrowser } from '../runtime/shellCalls';
import { leaseLapses, type LeaseLapses } from './leaseLapses';
import { leaseExpiry, leaseMatchesSnapshot, sameLease, type LeaseRecord } from './leaseRecord';
import { leaseService } from './leaseService';
import { leaseStore, type LeaseStore } from './leaseStore';

export const SWEEP_PERIOD_MS = 15_000;

const FATAL_STATUSES = new Set([401, 403, 404, 409]);
const KEPT_ALIVE = new Set(['running', 'starting', 'stopped']);
const RENEWED = new Set(['running', 'starting']);

export class HeartbeatSweep {
  private lastStart: number | null = null;

  constructor(
    private readonly timers: Timers = pageTimers,
    private readonly store: LeaseStore = leaseStore,
    private readonly lapses: Pick<LeaseLapses, 'report'> = leaseLapses,
  ) {}

  /**
   * One round for the given browsers; returns at once within 15 s of the last
   * round's start. Resolves with the browsers whose lease the shell renewed,
   * as "accountId:sessionId".
   */
  async run(snapshots: readonly RuntimeSnapshot[]): Promise<string[]> {
    const renewed: string[] = [];
    const now = this.timers.now();
    if (this.lastStart !== null && now - this.lastStart < SWEEP_PERIOD_MS) return renewed;
    this.lastStart = now;
    for (const lease of Object.values(this.store.all())) {
      const snapshot = snapshots.find((entry) => leaseMatchesSnapshot(lease, entry));
      // A recovering lease gets no heartbeat (the service settles it).
      if (!snapshot || !KEPT_ALIVE.has(snapshot.status) || lease.state === 'recovering') continue;
      if (await this.keepAlive(lease, snapshot)) renewed.push(`${lease.accountId}:${lease.sessionId}`);
    }
    return renewed;
  }

  /** Whether the shell's lease of the browser was renewed. */
  private async keepAlive(lease: LeaseRecord, snapshot: RuntimeSnapshot): Promise<boolean> {
    try {
      const answer = await leaseService.heartbeat(lease);
      const renewing = RENEWED.has(snapshot.status);
      if (renewing) await renewLease(lease);
      // Over the record as stored now: it may have changed while the heartbeat was under way.
      const { accountId, leaseId, sessionId, fencingToken } = lease;
      this.store.merge({ accountId, leaseId, sessionId, fencingToken, ...answer } as LeaseRecord);
      return renewing;
    } catch (error) {
      const fatal = error instanceof ApiError && FATAL_STATUSES.has(error.status);
      const expiry = leaseExpiry(lease);
      const expired = expiry !== null && this.timers.now() >= expiry;
      const stored = this.store.get(lease.accountId);
      if ((!fatal && !expired) || !stored || !sameLease(stored, lease)) return false;
      await stopLocalBrowser(lease.accountId, lease).catch(() => undefined);
      this.store.forget(lease);
      if (RENEWED.has(snapshot.status)) this.lapses.report(lease.accountId, lease.sessionId);
      return false;
    }
  }
}

/** The page's one sweep: its 15 s throttle holds for every mounted keeper. */
export const heartbeatSweep = new HeartbeatSweep();
