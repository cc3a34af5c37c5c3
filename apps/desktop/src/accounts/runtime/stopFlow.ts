// The way back from a running account browser: resume the lease, stop the
// browser, commit the profile, give the lease back. One flow per account at a
// time; the accounts with a flow under way are published for the views.
import { ApiError } from '../../api/client';
import { accountsApi } from '../../api/service';
import type { RuntimeSnapshot } from '../../foundation/shellRecords';
import { pageTimers, type Timers } from '../../foundation/timers';
import { currentLease, heartbeatAndMerge, startLeaseHeartbeat } from '../leases/leaseHeartbeat';
import { isEphemeralLease, leaseMatchesSnapshot, sameLease, type LeaseRecord } from '../leases/leaseRecord';
import { leaseService } from '../leases/leaseService';
import { leaseStore } from '../leases/leaseStore';
import { localTaskGuard } from '../localTaskGuard';
import { commitUserData, listRuntimes, stopLocalBrowser } from './shellCalls';

export const HELD_ELSEWHERE = '此账号由其他设备或成员使用，无法在本机停止';
export const COMMIT_REVISION_MISMATCH = '浏览器数据提交版本不一致';

const ENDED_STATUSES = new Set(['stopped', 'exited']);

export interface StopOptions {
  /** Only the browser of this snapshot (the keeper loop's stop of an exited browser). */
  snapshot?: RuntimeSnapshot;
  /** Only this lease (one an earlier run left): a lease the service holds for another start is left alone. */
  lease?: LeaseRecord;
  /**
   * A settlement in the background of a browser this program already stopped
   * (a failed start's, a failed stop's): what ended it was told already, so
   * its row is not shown as pending for it.
   */
  quiet?: boolean;
  timers?: Timers;
}

/** The stop flows under way, by account id; subscribable for the views (quiet ones left out). */
export class StopFlows {
  private readonly flows = new Map<string, Promise<void>>();
  private readonly quiet = new Set<string>();
  private readonly listeners = new Set<() => void>();
  private published: readonly string[] = [];
  /** Per account, the browser session the last flow that ended well settled. */
  private readonly settledSessions = new Map<string, string>();

  /** The flow of `accountId` under way, or a new one. */
  run(accountId: string, options: StopOptions = {}): Promise<void> {
    const running = this.flows.get(accountId);
    if (running) return running;
    // A stop is local work like a start: no sign-out, organisation switch,
    // exit or update may begin while it commits and releases the lease.
    const flow = localTaskGuard
      .runTask(() => stopFlow(accountId, options), options.quiet === true)
      .then((session) => {
        if (session !== null) this.settledSessions.set(accountId, session);
      })
      .finally(() => {
        this.flows.delete(accountId);
        this.quiet.delete(accountId);
        this.publish();
      });
    this.flows.set(accountId, flow);
    if (options.quiet) this.quiet.add(accountId);
    this.publish();
    return flow;
  }

  /**
   * Whether a flow of this page committed and gave back the lease of this
   * browser session already, told once: the keeper loop then has nothing left
   * to settle for its ended browser, and settling it again would hold off
   * sign-outs and switches for nothing.
   */
  takeSettled(accountId: string, sessionId: string): boolean {
    if (this.settledSessions.get(accountId) !== sessionId) return false;
    this.settledSessions.delete(accountId);
    return true;
  }

  /** The account ids with a flow under way that their rows show (the same array until it changes). */
  accounts(): readonly string[] {
    return this.published;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private publish(): void {
    const shown = [...this.flows.keys()].filter((id) => !this.quiet.has(id));
    if (shown.length === this.published.length && shown.every((id, index) => id === this.published[index])) return;
    this.published = shown;
    for (const listener of [...this.listeners]) listener();
  }
}

/** The page's one table of stop flows. */
export const stopFlows = new StopFlows();

/** Stops the account's browser, commits its data and releases its lease; see StopFlows for sharing. */
export function stopAccountBrowser(accountId: string, options: StopOptions = {}): Promise<void> {
  return stopFlows.run(accountId, options);
}

/**
 * The lease is gone at the service: settle the local record if nothing of it
 * runs here. Resolves with the ended browser's session then, if there is one.
 */
async function settleUnknownLease(accountId: string, restriction: RuntimeSnapshot | undefined): Promise<string | null> {
  const account = await accountsApi.get(accountId);
  const snapshot = (await listRuntimes()).find((entry) => entry.accountId === accountId);
  if (account.state === 'available' && (!snapshot || ENDED_STATUSES.has(snapshot.status))) {
    const stored = leaseStore.get(accountId);
    if (stored && (!restriction || leaseMatchesSnapshot(stored, restriction))) leaseStore.forget(stored);
    return snapshot?.sessionId ?? null;
  }
  if (restriction) return null;
  throw new ApiError(HELD_ELSEWHERE, 409);
}

/**
 * Stops the account's browser under the resumed lease. A lease that a killed
 * run of the program left has no browser in this shell, which then refuses
 * the stop: nothing runs here to be stopped, and the commit ends whatever
 * that run left on the profile before it packs it.
 */
async function stopBrowserIfHere(accountId: string, lease: LeaseRecord): Promise<void> {
  try {
    await stopLocalBrowser(accountId, lease);
  } catch (error) {
    // The shell's list decides only whether this refusal matters; when the
    // list cannot be read either, the stop's own failure is the one to tell.
    const runtimes = await listRuntimes().catch(() => null);
    if (runtimes === null || runtimes.some((snapshot) => snapshot.accountId === accountId)) throw error;
  }
}

/** The flow; resolves with the browser session it settled, or null when it left it to another. */
async function stopFlow(accountId: string, options: StopOptions): Promise<string | null> {
  const restriction = options.snapshot;
  let resumed: LeaseRecord;
  try {
    resumed = await leaseService.resume(accountId);
  } catch (error) {
    if (error instanceof ApiError && error.status === 404) return settleUnknownLease(accountId, restriction);
    throw error;
  }
  if (restriction && !leaseMatchesSnapshot(resumed, restriction)) return null;
  if (options.lease && !sameLease(resumed, options.lease)) return null;

  leaseStore.store(resumed);
  await stopBrowserIfHere(accountId, resumed);

  let ended = false;
  const recovering = (lease: LeaseRecord) => lease.state === 'recovering';
  const stopHeartbeat = startLeaseHeartbeat(resumed, {
    timers: options.timers ?? pageTimers,
    skip: (lease) => ended || recovering(lease),
  });
  try {
    if (!recovering(resumed)) {
      try {
        await heartbeatAndMerge(currentLease(resumed));
      } catch (error) {
        if (!(error instanceof ApiError && error.status === 409)) throw error;
        const account = await accountsApi.get(accountId);
        const committed = isEphemeralLease(resumed) || (account.currentUserDataRevision ?? 0) >= (resumed.userDataRevision ?? 0) + 1;
        if (account.state === 'available' && committed) {
          leaseStore.forget(resumed);
          return resumed.sessionId;
        }
        throw error;
      }
    }
    const lease = currentLease(resumed);
    const revision = await commitUserData(lease);
    if (!isEphemeralLease(lease) && revision !== (lease.userDataRevision ?? 0) + 1) {
      throw new Error(COMMIT_REVISION_MISMATCH);
    }
    await leaseService.release(currentLease(resumed), 'stopped');
    leaseStore.forget(resumed);
    return resumed.sessionId;
  } finally {
    ended = true;
    stopHeartbeat();
  }
}
