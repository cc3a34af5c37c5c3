// The keeper loop of the signed-in desktop workspace: each pass heartbeats
// the stored leases and runs the stop flow for browsers that have ended, and
// the next pass begins 1 s after this one ends. The leases stored when the
// loop starts whose accounts the shell does not run are what a killed run of
// the program left: the loop runs the stop flow for them too, so that their
// data is committed and the lease given back. A browser the shell closed
// because its lease had not been renewed for the shell's whole lease time is
// reported, so that the account list can say why it closed.
import { ApiError } from '../../api/client';
import { isDesktop } from '../../foundation/desktop';
import type { RuntimeSnapshot } from '../../foundation/shellRecords';
import { pageTimers, type Timers } from '../../foundation/timers';
import { listRuntimes } from '../runtime/shellCalls';
import { startsUnderWay } from '../runtime/startsUnderWay';
import { stopAccountBrowser, stopFlows, type StopOptions } from '../runtime/stopFlow';
import { heartbeatSweep as pageSweep, type HeartbeatSweep } from './heartbeatSweep';
import { leaseLapses, SHELL_LEASE_MS, type LeaseLapses } from './leaseLapses';
import { sameLease, type LeaseRecord } from './leaseRecord';
import { leaseStore } from './leaseStore';

export const PASS_PAUSE_MS = 1_000;
export const STOP_RETRY_MS = 15_000;

export interface KeeperOptions {
  timers?: Timers;
  sweep?: HeartbeatSweep;
  /** A stop flow ended well: the accounts and groups views reload. */
  onStopped?: () => void;
  /** A stop flow failed: the accounts view reloads. */
  onStopFailed?: () => void;
  /** Where browsers closed for their lease are reported. */
  lapses?: Pick<LeaseLapses, 'report'>;
}

/** Starts the loop; the returned function ends it (no pass begins after). */
export function startLeaseKeeper(options: KeeperOptions = {}): () => void {
  const timers = options.timers ?? pageTimers;
  const sweep = options.sweep ?? pageSweep;
  const handled = new Set<string>();
  const attempts = new Map<string, number>();
  const lapses = options.lapses ?? leaseLapses;
  // When each running browser's lease was last kept alive (renewed, or first
  // seen running): a time no earlier than the shell's last renewal.
  const keptAlive = new Map<string, number>();
  // Taken before any start of this workspace can store a lease of its own.
  const leftover = new Map(Object.values(leaseStore.all()).map((record) => [record.accountId, record]));
  let active = true;
  let pending: unknown = null;

  const due = (key: string) => {
    const last = attempts.get(key);
    return !handled.has(key) && (last === undefined || timers.now() - last >= STOP_RETRY_MS);
  };

  /** Runs the stop flow; resolves with its failure, if any. */
  const settle = async (accountId: string, key: string, only: Pick<StopOptions, 'snapshot' | 'lease' | 'quiet'>): Promise<unknown> => {
    attempts.set(key, timers.now());
    try {
      await stopAccountBrowser(accountId, { ...only, timers });
      handled.add(key);
      options.onStopped?.();
      return null;
    } catch (error) {
      if (error instanceof ApiError && error.status === 404) handled.add(key);
      options.onStopFailed?.();
      return error;
    }
  };

  // A lease left by an earlier run, while the store still holds it unchanged
  // and the shell runs nothing of its account (a start of this run replaces
  // the record, and a browser of this run is settled by its snapshot). While
  // a start of the account is under way it waits: the start may take a lease
  // of its own any moment, and the stop flow acts on this lease alone.
  const settleLeftover = async (record: LeaseRecord, snapshots: RuntimeSnapshot[]) => {
    if (startsUnderWay.has(record.accountId)) return;
    const stored = leaseStore.get(record.accountId);
    if (!stored || !sameLease(stored, record) || snapshots.some((snapshot) => snapshot.accountId === record.accountId)) {
      leftover.delete(record.accountId);
      return;
    }
    const key = `${record.accountId}:${record.sessionId}`;
    if (!due(key)) return;
    const failure = await settle(record.accountId, key, { lease: record });
    // Settled, or held by another device now (it stays "recovering" until a
    // manager recovers it): not tried again. Any other failure is.
    if (failure === null || (failure instanceof ApiError && (failure.status === 404 || failure.status === 409))) {
      leftover.delete(record.accountId);
    }
  };

  const pass = async () => {
    const snapshots = await listRuntimes();
    const renewed = await sweep.run(snapshots).catch(() => []);
    const now = timers.now();
    for (const key of renewed) keptAlive.set(key, now);
    for (const snapshot of snapshots) {
      const key = `${snapshot.accountId}:${snapshot.sessionId}`;
      if (snapshot.status === 'running' || snapshot.status === 'starting') {
        handled.delete(key);
        attempts.delete(key);
        if (!keptAlive.has(key)) keptAlive.set(key, now);
        continue;
      }
      const since = keptAlive.get(key);
      keptAlive.delete(key);
      // Ended after the shell's deadline had passed: the shell closed it.
      if (since !== undefined && snapshot.status === 'exited' && now - since >= SHELL_LEASE_MS) {
        lapses.report(snapshot.accountId, snapshot.sessionId);
      }
      // A stop of this page (the user's, an agent's, a script's) settled it already.
      if (stopFlows.takeSettled(snapshot.accountId, snapshot.sessionId)) handled.add(key);
      // A browser that ended on its own (closed by hand, or by the shell for
      // its lease) shows its row pending while it is settled; one this
      // program stopped (a failed start or stop, which told its failure) is
      // settled quietly, and its row stays as the failure left it.
      if (due(key)) await settle(snapshot.accountId, key, { snapshot, quiet: snapshot.status === 'stopped' });
    }
    for (const record of [...leftover.values()]) await settleLeftover(record, snapshots);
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
