// The keeper loop of the signed-in desktop workspace: each pass heartbeats
// the stored leases and runs the stop flow for browsers that have ended, and
// the next pass begins 1 s after this one ends.
import { ApiError } from '../../api/client';
import { isDesktop } from '../../foundation/desktop';
import type { RuntimeSnapshot } from '../../foundation/shellRecords';
import { pageTimers, type Timers } from '../../foundation/timers';
import { listRuntimes } from '../runtime/shellCalls';
import { stopAccountBrowser } from '../runtime/stopFlow';
import { heartbeatSweep as pageSweep, type HeartbeatSweep } from './heartbeatSweep';

export const PASS_PAUSE_MS = 1_000;
export const STOP_RETRY_MS = 15_000;

export interface KeeperOptions {
  timers?: Timers;
  sweep?: HeartbeatSweep;
  /** A stop flow ended well: the accounts and groups views reload. */
  onStopped?: () => void;
  /** A stop flow failed: the accounts view reloads. */
  onStopFailed?: () => void;
}

/** Starts the loop; the returned function ends it (no pass begins after). */
export function startLeaseKeeper(options: KeeperOptions = {}): () => void {
  const timers = options.timers ?? pageTimers;
  const sweep = options.sweep ?? pageSweep;
  const handled = new Set<string>();
  const attempts = new Map<string, number>();
  let active = true;
  let pending: unknown = null;

  const settleEnded = async (snapshot: RuntimeSnapshot, key: string) => {
    attempts.set(key, timers.now());
    try {
      await stopAccountBrowser(snapshot.accountId, { snapshot, timers });
      handled.add(key);
      options.onStopped?.();
    } catch (error) {
      if (error instanceof ApiError && error.status === 404) handled.add(key);
      options.onStopFailed?.();
    }
  };

  const pass = async () => {
    const snapshots = await listRuntimes();
    await sweep.run(snapshots).catch(() => undefined);
    for (const snapshot of snapshots) {
      const key = `${snapshot.accountId}:${snapshot.sessionId}`;
      if (snapshot.status === 'running' || snapshot.status === 'starting') {
        handled.delete(key);
        attempts.delete(key);
        continue;
      }
      const last = attempts.get(key);
      if (handled.has(key) || (last !== undefined && timers.now() - last < STOP_RETRY_MS)) continue;
      await settleEnded(snapshot, key);
    }
  };

  const loop = () => {
    pending = null;
    if (!active) return;
    void pass()
      .catch(() => undefined)
      .finally(() => {
        if (active) pending = timers.setTimeout(loop, PASS_PAUSE_MS);
      });
  };

  if (isDesktop()) loop();
  return () => {
    active = false;
    if (pending !== null) timers.clearTimeout(pending);
  };
}
