// The heartbeat that keeps a lease alive while a start or a stop is under way
// (before the keeper loop takes over): every 15 s, never two at once, failures
// ignored; the start's or stop's own steps decide its outcome.
import { pageTimers, type Timers } from '../../foundation/timers';
import { sameLease, type LeaseRecord } from './leaseRecord';
import { leaseService } from './leaseService';
import { leaseStore, type LeaseStore } from './leaseStore';

export const HEARTBEAT_PERIOD_MS = 15_000;

export interface LeaseHeartbeatOptions {
  /** A tick is skipped while this answers true. */
  skip?: (lease: LeaseRecord) => boolean;
  timers?: Timers;
  store?: LeaseStore;
}

/** The stored record of `lease` when it is still the stored one, else `lease` itself. */
export function currentLease(lease: LeaseRecord, store: LeaseStore = leaseStore): LeaseRecord {
  const stored = store.get(lease.accountId);
  return stored && sameLease(stored, lease) ? stored : lease;
}

/** Sends one heartbeat for `lease` and merges the answer into the store; fails as the request does. */
export async function heartbeatAndMerge(lease: LeaseRecord, store: LeaseStore = leaseStore, signal?: AbortSignal): Promise<LeaseRecord> {
  const answer = await leaseService.heartbeat(lease, signal);
  const merged = { ...lease, ...answer } as LeaseRecord;
  store.merge(merged);
  return merged;
}

/** Starts the timer; the returned function stops it (after which no tick sends). */
export function startLeaseHeartbeat(lease: LeaseRecord, options: LeaseHeartbeatOptions = {}): () => void {
  const timers = options.timers ?? pageTimers;
  const store = options.store ?? leaseStore;
  let ended = false;
  let inFlight = false;
  const handle = timers.setInterval(() => {
    const current = currentLease(lease, store);
    if (ended || inFlight || options.skip?.(current)) return;
    inFlight = true;
    heartbeatAndMerge(current, store)
      .catch(() => undefined)
      .finally(() => {
        inFlight = false;
      });
  }, HEARTBEAT_PERIOD_MS);
  return () => {
    ended = true;
    timers.clearInterval(handle);
  };
}
