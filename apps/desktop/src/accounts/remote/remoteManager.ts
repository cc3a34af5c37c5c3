// The remote-session manager: one entry per account, polled once a second,
// kept in step with the service's account list. Plain TypeScript: the service
// calls, the clock, the UUID source, the device id and the store of the
// starts' request ids are handed in. A few requests are under way at once;
// the others wait their turn here, polls behind everything else.
//
// Late answers are harmless: every user action and every start of an add
// bumps the account's version, and an answer is applied only while the
// version it started with is still current. The polled set (polls under way
// or waiting their turn) keeps two polls of one account apart; the busy flag
// blocks actions during a request.
import { boundedAll } from '../../foundation/boundedAll';
import { BoundedQueue } from '../../foundation/boundedQueue';
import { failureText } from '../../foundation/failureText';
import type { Timers } from '../../foundation/timers';
import type { Account } from '../../api/records/accountRecord';
import { isServiceRefusal, type KeptRequestIds } from '../../api/keptRequestIds';
import {
  hasActiveSession,
  hasLiveSession,
  httpsAddress,
  isActivePhase,
  isEndedPhase,
  isRemoteOccupied,
  isStartRequest,
  type RemoteEntry,
  type RemoteSession,
  type StartRequest,
} from './remoteRecords';
import { REMOTE_REQUEST_TIMEOUT_MS, type RemoteService } from './remoteService';
import { keepEqual, sameRecord, unlessSame } from './keptRecords';

export const TICK_MS = 1_000;
export const FULL_PASS_EVERY = 5;
export const SYNC_MS = 15_000;
/**
 * Requests to the service under way at once (a browser's connections to one
 * host). The rest wait in the manager, not in the browser, so that each
 * request's time limit counts from when it is sent.
 */
export const REQUESTS_AT_ONCE = 6;
/**
 * Of those, how many polls may hold: a user's action or a synchronisation's
 * request never waits behind the polls, which yield to it.
 */
export const POLLS_AT_ONCE = REQUESTS_AT_ONCE - 1;
/** How many accounts a synchronisation asks about at once. */
export const SYNC_ADDS_AT_ONCE = REQUESTS_AT_ONCE;
/**
 * How long one request of a synchronisation's listing may go unanswered: the
 * service's silence is bounded, not the listing's length, so a large
 * organisation on a slow link still loads while a silent service fails the
 * synchronisation within this (and within SYNC_MS + this after going silent).
 */
export const SYNC_REQUEST_LIMIT_MS = REMOTE_REQUEST_TIMEOUT_MS;

export type RemoteAction = 'stop' | 'take';

export interface RemoteManagerDeps {
  service: RemoteService;
  timers: Timers;
  randomUUID(): string;
  deviceId(): string;
  /** The remote starts' request ids, by account, kept until the service decides on each. */
  requestIds: KeptRequestIds;
  /** The set of account id and session phase pairs changed for these accounts: their views refresh. */
  onSessionsChanged?(accountIds: readonly string[]): void;
}

/** What the views read; a new object after every change. */
export interface RemoteManagerState {
  entries: readonly RemoteEntry[];
  /** Every account of the organisation, as the last synchronisation listed them. */
  accounts: readonly Account[];
  /** "同步账号失败：" + message, or empty. */
  syncError: string;
  /** A synchronisation has listed the accounts. */
  loaded: boolean;
}

const REQUEST_ENDINGS: Readonly<Record<string, string>> = {
  cancelled: '',
  expired: '等待资源超时，请重试',
  failed: '启动请求已失效，请检查账号权限',
};

const NETWORK_FAILURE = '网络请求失败，请检查网络后重试';

/** A polling pass's change: told when the pass ends. */
const QUIET = true;

/**
 * A failure as the entry shows it: the service's message; no answer at all
 * (the browser's own failures: no connection, an abort, a time limit) reads
 * as a network failure.
 */
export function failureMessage(error: unknown): string {
  return failureText(error, NETWORK_FAILURE);
}

/** Why a request of a disabled manager is not sent. */
const closed = () => new DOMException('The workbench was closed.', 'AbortError');

type Change = Partial<RemoteEntry> | ((entry: RemoteEntry) => Partial<RemoteEntry>);

/** Whether an entry changed in anything a view shows. */
function sameEntry(a: RemoteEntry, b: RemoteEntry): boolean {
  return (
    a.account === b.account &&
    a.mediaUrl === b.mediaUrl &&
    a.error === b.error &&
    a.busy === b.busy &&
    sameRecord(a.session, b.session) &&
    sameRecord(a.startRequest, b.startRequest)
  );
}

export class RemoteSessionManager {
  private readonly entries = new Map<string, RemoteEntry>();
  private readonly versions = new Map<string, number>();
  private readonly polling = new Set<string>();
  /** The polled accounts, the one whose last poll ended longest ago first: each pass queues them in this order. */
  private readonly polledOrder = new Set<string>();
  /** Every request of the manager goes through here: polls in the background, the rest first. */
  private readonly requests = new BoundedQueue(REQUESTS_AT_ONCE, POLLS_AT_ONCE);
  private readonly listeners = new Set<() => void>();
  private enabled = false;
  private generation = 0;
  private ticks = 0;
  private tickTimer: unknown = null;
  private syncTimer: unknown = null;
  private accounts: readonly Account[] = [];
  private syncError = '';
  private loaded = false;
  /**
   * Changes not yet told to the views, and the accounts whose session
   * appeared, ended or changed phase among them. A polling pass tells its
   * changes once, when it ends (or when the next pass begins); other changes
   * are told once the code that made them has run.
   */
  private untold = false;
  private readonly phaseChanges = new Set<string>();
  private tellQueued = false;
  /** When the last synchronisation began, and whether the next one is wanted at the cadence's earliest. */
  private syncBegan = -Infinity;
  private syncWanted = false;
  /** The synchronisation under way (one at a time), whether another was asked for meanwhile, and its listing's requests. */
  private syncing: Promise<void> | null = null;
  private syncAgain = false;
  private listingController: AbortController | null = null;
  private state: RemoteManagerState = { entries: [], accounts: [], syncError: '', loaded: false };

  constructor(private readonly deps: RemoteManagerDeps) {}

  // ---- life ------------------------------------------------------------------

  /** Starts the synchronisation (now, then 15 s after each one ends) and the 1 s tick. */
  enable(): void {
    if (this.enabled) return;
    this.enabled = true;
    const generation = ++this.generation;
    this.ticks = 0;
    this.tickTimer = this.deps.timers.setInterval(() => {
      this.ticks += 1;
      void this.tick(this.ticks % FULL_PASS_EVERY !== 0);
    }, TICK_MS);
    void this.synchroniseLoop(generation);
  }

  /** Stops both timers; no answer in flight is applied afterwards. */
  disable(): void {
    if (!this.enabled) return;
    this.enabled = false;
    this.generation += 1;
    this.deps.timers.clearInterval(this.tickTimer);
    this.deps.timers.clearTimeout(this.syncTimer);
    this.tickTimer = this.syncTimer = null;
    // The listing under way asks nothing more.
    this.listingController?.abort(closed());
    this.listingController = null;
    this.syncing = null;
    // Nothing waiting for its turn is sent any more (after a sign-out, not with the token signed out).
    this.requests.dropWaiting(closed());
    for (const id of this.versions.keys()) this.bump(id);
  }

  get isEnabled(): boolean {
    return this.enabled;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  getState(): RemoteManagerState {
    return this.state;
  }

  snapshot(): readonly RemoteEntry[] {
    return this.state.entries;
  }

  entry(accountId: string): RemoteEntry | undefined {
    return this.entries.get(accountId);
  }

  // ---- operations --------------------------------------------------------------

  /**
   * Tracks an account, optionally asking for a remote start. A quiet add (a
   * synchronisation's) is told with the others of its pass, not on its own.
   */
  async add(account: Account, start: boolean, quiet = false): Promise<void> {
    if (!this.enabled) return;
    const id = account.id;
    const existing = this.entries.get(id);
    if (existing?.session && isEndedPhase(existing.session.phase)) this.deps.requestIds.forget(id);
    if (existing && (existing.busy || existing.startRequest || hasLiveSession(existing))) return;
    this.put(id, { account, mediaUrl: '', error: '', busy: true });
    const version = this.bump(id);
    this.changed(quiet);
    try {
      const { service } = this.deps;
      let session = (await this.ask(() => service.activeSession(id))) ?? undefined;
      let startRequest = session ? undefined : ((await this.ask(() => service.openStartRequest(id))) ?? undefined);
      if (!this.isCurrent(id, version)) return;
      if (!session && !startRequest && start) {
        const answer = await this.startRemotely(id);
        if (isStartRequest(answer)) {
          startRequest = answer;
          session = answer.session ?? undefined;
        } else {
          session = answer;
        }
      }
      this.update(id, version, { session, startRequest }, quiet);
    } catch (error) {
      this.update(id, version, { error: failureMessage(error) }, quiet);
    } finally {
      this.update(id, version, { busy: false }, quiet);
    }
  }

  /**
   * One polling pass over every entry; a light pass leaves settled entries
   * alone. The polls wait their turn for a place among the manager's
   * requests, oldest first; an entry still waiting from an earlier pass is
   * left to that pass, so that at a size where a pass takes longer than a
   * tick every entry is read once a pass.
   */
  async tick(light: boolean): Promise<void> {
    if (!this.enabled) return;
    // What answers of an earlier pass still changed is told now, not held until that pass ends.
    this.tell();
    const polls: Promise<void>[] = [];
    for (const id of this.pollingOrder()) {
      const entry = this.entries.get(id);
      if (!entry || this.polling.has(id) || this.skipped(entry, light)) continue;
      this.polling.add(id);
      const polled = () => {
        this.polling.delete(id);
        this.polledOrder.delete(id);
        this.polledOrder.add(id);
      };
      const poll = this.requests.runInBackground(() => this.poll(id, light));
      // A poll still waiting its turn when the workbench closes is dropped unsent: nothing to tell.
      const unsent = (reason: unknown) => {
        if (this.enabled) throw reason;
      };
      polls.push(poll.catch(unsent).finally(polled));
    }
    await Promise.all(polls);
    this.tell();
  }

  /** The entries never polled, then the others from the one polled longest ago. */
  private *pollingOrder(): Iterable<string> {
    for (const id of this.entries.keys()) if (!this.polledOrder.has(id)) yield id;
    yield* this.polledOrder;
  }

  /** "stop" cancels a waiting request or stops the active session; "take" moves control here. */
  async act(accountId: string, action: RemoteAction): Promise<void> {
    if (!this.enabled) return;
    const entry = this.entries.get(accountId);
    if (!entry || entry.busy) return;
    if (action === 'stop' && entry.startRequest) return this.cancel(accountId, entry.startRequest);
    if (!entry.session || !hasActiveSession(entry)) return;
    const session = entry.session;
    const version = this.bump(accountId);
    this.update(accountId, version, { busy: true, mediaUrl: '', error: '' });
    const body = { deviceId: this.deps.deviceId(), controlEpoch: session.controlEpoch };
    try {
      if (action === 'stop') {
        await this.ask(() => this.deps.service.stop(session.id, body));
        this.update(accountId, version, (current) => ({ session: { ...(current.session ?? session), phase: 'stopping' } }));
      } else {
        const answer = await this.ask(() => this.deps.service.takeControl(session.id, body));
        this.update(accountId, version, { session: answer?.session ?? session });
      }
    } catch (error) {
      this.update(accountId, version, { error: failureMessage(error) });
    } finally {
      this.update(accountId, version, { busy: false });
    }
  }

  /**
   * Lists every account and tracks those held by a cloud browser or waiting
   * for one. One synchronisation at a time: one asked for while another lists
   * runs right after it (a long listing is not started afresh at every change).
   */
  synchronise(): Promise<void> {
    if (!this.enabled) return Promise.resolve();
    if (this.syncing) {
      this.syncAgain = true;
      return this.syncing;
    }
    const generation = this.generation;
    const syncing = (async () => {
      do {
        this.syncAgain = false;
        await this.synchroniseOnce(generation);
      } while (this.syncAgain && generation === this.generation);
    })().finally(() => {
      if (this.syncing === syncing) this.syncing = null;
    });
    this.syncing = syncing;
    return syncing;
  }

  private async synchroniseOnce(generation: number): Promise<void> {
    const controller = new AbortController();
    this.listingController = controller;
    this.syncBegan = this.deps.timers.now();
    this.syncWanted = false;
    try {
      const [waiting, found] = await this.listing(controller.signal);
      if (generation !== this.generation) return;
      // The records listed as before stay the objects kept: a listing that changed nothing tells nothing.
      const accounts = unlessSame(this.accounts, found);
      const listedAfresh = accounts !== this.accounts || this.syncError !== '' || !this.loaded;
      this.accounts = accounts;
      this.syncError = '';
      this.loaded = true;
      this.refreshAccounts(accounts, listedAfresh);
      // A large organisation's sessions are read a few at a time, not all at once.
      await boundedAll(
        accounts.filter((account) => (isRemoteOccupied(account) || waiting.has(account.id)) && account.accessRole !== 'viewer'),
        SYNC_ADDS_AT_ONCE,
        (account) => this.add(account, false, QUIET),
      );
      if (generation === this.generation) this.tell();
    } catch (error) {
      if (generation !== this.generation) return;
      const syncError = `同步账号失败：${failureMessage(error)}`;
      if (syncError === this.syncError) return;
      this.syncError = syncError;
      this.changed(false);
    } finally {
      if (this.listingController === controller) this.listingController = null;
    }
  }

  // ---- passes ------------------------------------------------------------------

  private skipped(entry: RemoteEntry, light: boolean): boolean {
    if (!entry.session && !entry.startRequest) return true;
    if (entry.session && isEndedPhase(entry.session.phase)) return true;
    if (entry.busy) return true;
    return light && (entry.mediaUrl !== '' || entry.error !== '' || (!entry.startRequest && !hasActiveSession(entry)));
  }

  /** Reads one entry's request or session, as it stands once the poll's turn has come. */
  private async poll(id: string, light: boolean): Promise<void> {
    const entry = this.entries.get(id);
    if (!this.enabled || !entry || this.skipped(entry, light)) return;
    const version = this.versions.get(id) ?? 0;
    const deviceId = this.deps.deviceId();
    try {
      let session: RemoteSession | undefined;
      if (entry.startRequest) {
        const fetched = await this.deps.service.startRequest(entry.startRequest.id);
        if (fetched.session) {
          session = fetched.session;
          this.update(id, version, { session, startRequest: undefined }, QUIET);
        } else if (fetched.state in REQUEST_ENDINGS) {
          if (this.isCurrent(id, version)) this.deps.requestIds.forget(id);
          this.update(id, version, { startRequest: undefined, error: REQUEST_ENDINGS[fetched.state] }, QUIET);
        } else {
          this.update(id, version, { startRequest: fetched, error: '' }, QUIET);
        }
        if (!session) return;
      } else if (entry.session) {
        session = await this.deps.service.session(entry.session.id);
      }
      if (!session) return;
      let mediaUrl = '';
      if (isActivePhase(session.phase) && session.controllerDeviceId === deviceId) {
        const controlled: RemoteSession = session;
        if (!this.update(id, version, { session: controlled }, QUIET)) return;
        const answer = await this.deps.service.control(controlled.id, { deviceId, controlEpoch: controlled.controlEpoch });
        session = answer?.session ?? controlled;
        mediaUrl = httpsAddress(answer?.mediaUrl);
      }
      if (!this.isCurrent(id, version)) return;
      if (isEndedPhase(session.phase)) this.deps.requestIds.forget(id);
      this.update(id, version, { session, mediaUrl, error: '' }, QUIET);
    } catch (error) {
      this.update(id, version, { error: failureMessage(error), mediaUrl: '' }, QUIET);
    }
  }

  /**
   * Sends the account's remote start with its kept request id, or a new one
   * kept until the service decides: an answer, or its own refusal of that
   * request. A lost answer, a proxy's page, a 429 or a 503 keep it, so that
   * the next press asks for the same start.
   */
  private async startRemotely(id: string): Promise<StartRequest | RemoteSession> {
    const { requestIds, service } = this.deps;
    const requestId = requestIds.get(id) ?? this.deps.randomUUID();
    requestIds.keep(id, requestId);
    try {
      return await this.ask(() => service.start(id, { requestId, deviceId: this.deps.deviceId() }));
    } catch (failure) {
      if (isServiceRefusal(failure) && requestIds.get(id) === requestId) requestIds.forget(id);
      throw failure;
    }
  }

  /** One request of an add, an action or a synchronisation: ahead of every poll waiting; none once disabled. */
  private ask<T>(call: () => Promise<T>): Promise<T> {
    if (!this.enabled) return Promise.reject(closed());
    return this.requests.run(call);
  }

  private async cancel(accountId: string, request: StartRequest): Promise<void> {
    const version = this.bump(accountId);
    this.update(accountId, version, { busy: true });
    try {
      const answer = await this.ask(() => this.deps.service.cancel(request.id));
      if (answer?.state === 'bound') {
        this.update(accountId, version, { startRequest: answer });
      } else if (this.isCurrent(accountId, version)) {
        this.deps.requestIds.forget(accountId);
        this.update(accountId, version, { startRequest: undefined });
      }
    } catch (error) {
      this.update(accountId, version, { error: failureMessage(error) });
    } finally {
      this.update(accountId, version, { busy: false });
    }
  }

  private async synchroniseLoop(generation: number): Promise<void> {
    await this.synchronise();
    if (generation !== this.generation) return;
    this.scheduleSync(this.syncWanted ? this.earliestSync() : SYNC_MS);
  }

  private scheduleSync(delay: number): void {
    const generation = this.generation;
    this.deps.timers.clearTimeout(this.syncTimer);
    this.syncTimer = this.deps.timers.setTimeout(() => void this.synchroniseLoop(generation), delay);
  }

  /** How long until a synchronisation may begin: SYNC_MS after the last one began. */
  private earliestSync(): number {
    return Math.max(0, this.syncBegan + SYNC_MS - this.deps.timers.now());
  }

  /**
   * A session appeared, ended or changed phase: the workbench's account list
   * is read again as soon as the cadence allows (SYNC_MS from the beginning of
   * the last listing), not at once, so frequent phase changes never list every
   * page more often than the synchronisation itself does.
   */
  private wantSync(): void {
    if (!this.enabled || this.syncWanted) return;
    this.syncWanted = true;
    // While a listing runs, the loop schedules the next one when it ends.
    if (!this.syncing && this.syncTimer !== null) this.scheduleSync(this.earliestSync());
  }

  /** The accounts with open start requests, then every account; `listing` gives it up. */
  private async listing(listing: AbortSignal): Promise<[Set<string>, Account[]]> {
    const waiting = new Set(await this.listed(listing, (signal) => this.deps.service.accountsWithOpenRequests(signal)));
    return [waiting, await this.allAccounts(listing)];
  }

  /**
   * One request of a listing, aborted when the listing is given up or when it
   * has gone unanswered for SYNC_REQUEST_LIMIT_MS (failing as a request
   * without an answer).
   */
  private listed<T>(listing: AbortSignal, call: (signal: AbortSignal) => Promise<T>): Promise<T> {
    return this.ask(async () => {
      listing.throwIfAborted();
      const { timers } = this.deps;
      const controller = new AbortController();
      const giveUp = () => controller.abort(listing.reason);
      listing.addEventListener('abort', giveUp, { once: true });
      const timer = timers.setTimeout(
        () => controller.abort(new DOMException('The service did not answer in time.', 'TimeoutError')),
        SYNC_REQUEST_LIMIT_MS,
      );
      try {
        return await call(controller.signal);
      } finally {
        timers.clearTimeout(timer);
        listing.removeEventListener('abort', giveUp);
      }
    });
  }

  /** Every account, each record equal to the one kept being the kept object (compared a page at a time, as each arrives). */
  private async allAccounts(listing: AbortSignal): Promise<Account[]> {
    const kept = new Map(this.accounts.map((account) => [account.id, account]));
    const accounts: Account[] = [];
    const seen = new Set<string>();
    let cursor: string | undefined;
    do {
      const page = await this.listed(listing, (signal) => this.deps.service.accountPage(cursor, signal));
      accounts.push(...keepEqual(kept, page.items ?? []));
      cursor = page.nextCursor ?? undefined;
      if (cursor !== undefined && seen.has(cursor)) break;
      if (cursor !== undefined) seen.add(cursor);
    } while (cursor !== undefined);
    return accounts;
  }

  /**
   * The entries' account records follow the service's list (states change
   * behind them); told when the list or an entry changed.
   */
  private refreshAccounts(accounts: readonly Account[], listedAfresh: boolean): void {
    let changed = listedAfresh;
    for (const account of accounts) {
      const entry = this.entries.get(account.id);
      if (!entry || entry.account === account) continue;
      this.put(account.id, { ...entry, account });
      changed = true;
    }
    if (changed) this.changed(false);
  }

  // ---- bookkeeping -----------------------------------------------------------------

  private bump(id: string): number {
    const version = (this.versions.get(id) ?? 0) + 1;
    this.versions.set(id, version);
    return version;
  }

  private isCurrent(id: string, version: number): boolean {
    return this.versions.get(id) === version;
  }

  /**
   * Applies a change while `version` is current; tells whether it was applied.
   * A quiet change waits for its pass's end to be told; a change that leaves
   * the entry as it was (a poll that found the same session) is not told.
   */
  private update(id: string, version: number, change: Change, quiet = false): boolean {
    const entry = this.entries.get(id);
    if (!entry || !this.isCurrent(id, version)) return false;
    const next = { ...entry, ...(typeof change === 'function' ? change(entry) : change) };
    if (sameEntry(entry, next)) return true;
    this.put(id, next);
    this.changed(quiet);
    return true;
  }

  /** Stores an entry, noting whether its session appeared, ended or changed phase. */
  private put(id: string, entry: RemoteEntry): void {
    const before = this.entries.get(id)?.session?.phase;
    this.entries.set(id, entry);
    if (entry.session?.phase !== before) this.phaseChanges.add(id);
  }

  private changed(quiet: boolean): void {
    this.untold = true;
    if (quiet || this.tellQueued) return;
    this.tellQueued = true;
    queueMicrotask(() => {
      this.tellQueued = false;
      this.tell();
    });
  }

  /** Tells the views every change not yet told, at once. */
  private tell(): void {
    if (!this.untold) return;
    this.untold = false;
    this.state = { entries: [...this.entries.values()], accounts: this.accounts, syncError: this.syncError, loaded: this.loaded };
    if (this.phaseChanges.size > 0) {
      const touched = [...this.phaseChanges];
      this.phaseChanges.clear();
      this.deps.onSessionsChanged?.(touched);
      // The workbench's own account list is one of the accounts views.
      this.wantSync();
    }
    for (const listener of this.listeners) listener();
  }
}
