// @vitest-environment node
import { QueryClient } from '@tanstack/react-query';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { ApiError } from '../../api/client';
import { keptRequestIds } from '../../api/keptRequestIds';
import { pageTimers } from '../../foundation/timers';
import type { Account } from '../../api/records/accountRecord';
import { held } from '../../testing/held';
import { anAccount } from '../../testing/records';
import { statusLabel, tone } from './remoteLabels';
import { RemoteSessionManager } from './remoteManager';
import type { RemoteEntry, RemoteSession, StartRequest } from './remoteRecords';
import { REMOTE_REQUEST_TIMEOUT_MS, type RemoteService } from './remoteService';
import { accountDetailKey, accountListKey, showsAnyAccount } from '../../api/queryKeys';

const DEVICE = 'device-here';
const OTHER_DEVICE = 'device-there';

const account = (id: string, fields: Partial<Account> = {}): Account =>
  anAccount({ id, displayName: `账号${id}`, platform: 'TikTok', ...fields });

const session = (fields: Partial<RemoteSession> = {}): RemoteSession => ({
  id: 's1',
  phase: 'running',
  controllerDeviceId: DEVICE,
  controlEpoch: 1,
  createdAt: '2026-12-14T01:00:00Z',
  ...fields,
});

const waiting = (fields: Partial<StartRequest> = {}): StartRequest => ({ id: 'r1', state: 'waiting', reason: 'cloud_capacity', ...fields });

function fakeService(overrides: Partial<RemoteService> = {}) {
  const service: { [K in keyof RemoteService]: ReturnType<typeof vi.fn> } = {
    activeSession: vi.fn(async () => null),
    session: vi.fn(async () => session()),
    start: vi.fn(async () => waiting()),
    control: vi.fn(async (_id: string, body: { controlEpoch: number }) => ({
      session: session({ controlEpoch: body.controlEpoch }),
      mediaUrl: 'https://media.example/s1/1',
    })),
    takeControl: vi.fn(async () => ({ session: session({ controlEpoch: 2 }), mediaUrl: 'https://media.example/s1/2' })),
    stop: vi.fn(async () => ({})),
    openStartRequest: vi.fn(async () => null),
    startRequest: vi.fn(async () => waiting()),
    cancel: vi.fn(async () => ({ ...waiting(), state: 'cancelled' })),
    accountsWithOpenRequests: vi.fn(async () => []),
    accountPage: vi.fn(async () => ({ items: [], total: 0 })),
  };
  for (const [name, implementation] of Object.entries(overrides)) {
    service[name as keyof RemoteService].mockImplementation(implementation as never);
  }
  return service;
}

function manager(
  service = fakeService(),
  onSessionsChanged = vi.fn(),
  requestIds = keptRequestIds(new QueryClient(), 'remote-starts', 'o:u'),
) {
  let uuid = 0;
  const made = new RemoteSessionManager({
    service: service as unknown as RemoteService,
    timers: pageTimers,
    randomUUID: () => `uuid-${++uuid}`,
    deviceId: () => DEVICE,
    requestIds,
    onSessionsChanged,
  });
  made.enable();
  return { made, service, onSessionsChanged };
}

const entryOf = (made: RemoteSessionManager, id = 'a1') => made.entry(id) as RemoteEntry;

beforeEach(() => vi.useFakeTimers({ now: Date.parse('2026-12-14T01:00:00Z') }));
afterEach(() => vi.useRealTimers());

describe('remote-session manager', () => {
  it('light passes skip entries with a picture or an error; every fifth tick is a full pass', async () => {
    const service = fakeService({
      activeSession: async (id: string) => session({ id: `s-${id}` }),
      session: async (id: string) => session({ id }),
      control: async (id: string) => {
        if (id === 's-a2') throw new ApiError('控制失败', 409);
        return { session: session({ id }), mediaUrl: `https://media.example/${id}` };
      },
    });
    const { made } = manager(service);
    await made.add(account('a1'), false);
    await made.add(account('a2'), false);
    await vi.advanceTimersByTimeAsync(0);

    await vi.advanceTimersByTimeAsync(1_000);
    expect(entryOf(made, 'a1').mediaUrl).toBe('https://media.example/s-a1');
    expect(entryOf(made, 'a2').error).toBe('控制失败');
    const polled = () => service.session.mock.calls.length;

    const afterFirst = polled();
    await vi.advanceTimersByTimeAsync(3_000);
    expect(polled()).toBe(afterFirst);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(polled()).toBe(afterFirst + 2);
    expect(service.control.mock.calls.map(([id]) => id)).toEqual(['s-a1', 's-a2', 's-a1', 's-a2']);
    made.disable();
  });

  it('a late answer after a user action is dropped', async () => {
    const late = held<RemoteSession>();
    const service = fakeService({
      activeSession: async () => session({ controllerDeviceId: OTHER_DEVICE }),
      session: () => late.promise,
    });
    const { made } = manager(service);
    await made.add(account('a1'), false);
    const pass = made.tick(false);
    await made.act('a1', 'take');
    expect(entryOf(made).session?.controlEpoch).toBe(2);
    late.release(session({ controllerDeviceId: OTHER_DEVICE, controlEpoch: 1 }));
    await pass;
    expect(entryOf(made).session).toMatchObject({ controllerDeviceId: DEVICE, controlEpoch: 2 });
    made.disable();
  });

  it('no entry is polled twice at once', async () => {
    const slow = held<StartRequest>();
    const service = fakeService({ startRequest: () => slow.promise });
    const { made } = manager(service);
    await made.add(account('a1'), true);
    const first = made.tick(false);
    await made.tick(false);
    await made.tick(true);
    expect(service.startRequest).toHaveBeenCalledTimes(1);
    slow.release(waiting());
    await first;
    await made.tick(false);
    expect(service.startRequest).toHaveBeenCalledTimes(2);
    made.disable();
  });

  it('a start retried after a network failure reuses its request id; after an expired wait a new one', async () => {
    const service = fakeService();
    service.start.mockRejectedValueOnce(new TypeError('Failed to fetch'));
    const { made } = manager(service);
    await made.add(account('a1'), true);
    expect(entryOf(made).error).toBe('网络请求失败，请检查网络后重试');
    await made.add(account('a1'), true);
    expect(entryOf(made).startRequest?.state).toBe('waiting');
    service.startRequest.mockResolvedValueOnce({ ...waiting(), state: 'expired' });
    await made.tick(false);
    expect(entryOf(made)).toMatchObject({ startRequest: undefined, error: '等待资源超时，请重试' });
    expect(statusLabel(entryOf(made))).toBe('未启动');
    await made.add(account('a1'), true);
    expect(service.start.mock.calls.map(([, body]) => body.requestId)).toEqual(['uuid-1', 'uuid-1', 'uuid-2']);
    expect(service.start.mock.calls.every(([, body]) => body.deviceId === DEVICE)).toBe(true);
    made.disable();
  });

  it('a start request ending in each way leaves its own error', async () => {
    for (const [state, error] of [
      ['cancelled', ''],
      ['expired', '等待资源超时，请重试'],
      ['failed', '启动请求已失效，请检查账号权限'],
    ]) {
      const service = fakeService({ startRequest: async () => ({ ...waiting(), state }) });
      const { made } = manager(service);
      await made.add(account('a1'), true);
      await made.tick(false);
      expect(entryOf(made), state).toMatchObject({ startRequest: undefined, error });
      made.disable();
    }
  });

  it('a bound request hands over its session, which is then controlled and pictured', async () => {
    const service = fakeService({ startRequest: async () => ({ ...waiting(), state: 'bound', session: session() }) });
    const { made, onSessionsChanged } = manager(service);
    await made.add(account('a1'), true);
    expect(statusLabel(entryOf(made))).toBe('等待云端资源');
    await made.tick(false);
    expect(entryOf(made)).toMatchObject({ startRequest: undefined, mediaUrl: 'https://media.example/s1/1' });
    expect(service.control).toHaveBeenCalledWith('s1', { deviceId: DEVICE, controlEpoch: 1 });
    expect(service.session).not.toHaveBeenCalled();
    expect(onSessionsChanged).toHaveBeenCalledTimes(1);
    made.disable();
  });

  it('stop while waiting only cancels; a cancel answered bound keeps the request', async () => {
    const service = fakeService();
    const { made } = manager(service);
    await made.add(account('a1'), true);
    await made.act('a1', 'stop');
    expect(service.cancel).toHaveBeenCalledWith('r1');
    expect(service.stop).not.toHaveBeenCalled();
    expect(entryOf(made).startRequest).toBeUndefined();

    service.cancel.mockResolvedValueOnce({ ...waiting({ id: 'r2' }), state: 'bound' });
    await made.add(account('a1'), true);
    await made.act('a1', 'stop');
    expect(entryOf(made).startRequest?.state).toBe('bound');
    expect(service.start.mock.calls.map(([, body]) => body.requestId)).toEqual(['uuid-1', 'uuid-2']);
    made.disable();
  });

  it("stop sends the session's epoch and marks it stopping once the request succeeded", async () => {
    const stopped = held<unknown>();
    const service = fakeService({
      activeSession: async () => session({ controlEpoch: 4 }),
      session: async () => session({ controlEpoch: 4 }),
      stop: () => stopped.promise,
    });
    const { made } = manager(service);
    await made.add(account('a1'), false);
    await made.tick(false);
    const stopping = made.act('a1', 'stop');
    expect(entryOf(made)).toMatchObject({ busy: true, mediaUrl: '' });
    expect(entryOf(made).session?.phase).toBe('running');
    await made.act('a1', 'take');
    expect(service.takeControl).not.toHaveBeenCalled();
    stopped.release({});
    await stopping;
    expect(entryOf(made)).toMatchObject({ busy: false, session: { phase: 'stopping' } });
    expect(service.stop).toHaveBeenCalledWith('s1', { deviceId: DEVICE, controlEpoch: 4 });
    made.disable();
  });

  it('a session controlled elsewhere gets no control request until this device takes it', async () => {
    const service = fakeService({ activeSession: async () => session({ controllerDeviceId: OTHER_DEVICE, controlEpoch: 3 }) });
    service.session.mockResolvedValue(session({ controllerDeviceId: OTHER_DEVICE, controlEpoch: 3 }));
    const { made } = manager(service);
    await made.add(account('a1'), false);
    await made.tick(false);
    expect(service.control).not.toHaveBeenCalled();
    expect(entryOf(made).mediaUrl).toBe('');
    await made.act('a1', 'take');
    expect(service.takeControl).toHaveBeenCalledWith('s1', { deviceId: DEVICE, controlEpoch: 3 });
    expect(entryOf(made).mediaUrl).toBe('');
    service.session.mockResolvedValue(session({ controlEpoch: 4 }));
    await made.tick(true);
    expect(service.control).toHaveBeenCalledWith('s1', { deviceId: DEVICE, controlEpoch: 4 });
    expect(entryOf(made).mediaUrl).toBe('https://media.example/s1/1');
    made.disable();
  });

  it('a picture address that is not https leaves no picture', async () => {
    for (const mediaUrl of ['http://media.example/s1', 'javascript:alert(1)', 'not an address', null]) {
      const service = fakeService({ activeSession: async () => session(), control: async () => ({ session: session(), mediaUrl }) });
      const { made } = manager(service);
      await made.add(account('a1'), false);
      await made.tick(false);
      expect(entryOf(made).mediaUrl, String(mediaUrl)).toBe('');
      made.disable();
    }
  });

  it('a failed poll sets the error and clears the picture; the next good one clears the error', async () => {
    const service = fakeService({ activeSession: async () => session() });
    const { made } = manager(service);
    await made.add(account('a1'), false);
    await made.tick(false);
    service.session.mockRejectedValueOnce(new ApiError('服务繁忙', 503));
    await made.tick(false);
    expect(entryOf(made)).toMatchObject({ error: '服务繁忙', mediaUrl: '' });
    await made.tick(false);
    expect(entryOf(made)).toMatchObject({ error: '', mediaUrl: 'https://media.example/s1/1' });
    made.disable();
  });

  it('an ended session stops the polling and its account can start afresh with a new request id', async () => {
    const service = fakeService();
    service.startRequest.mockResolvedValue({ ...waiting(), state: 'bound', session: session() });
    const { made } = manager(service);
    await made.add(account('a1'), true);
    await made.tick(false);
    service.session.mockResolvedValue(session({ phase: 'released' }));
    await made.tick(false);
    expect(statusLabel(entryOf(made))).toBe('已保存');
    await made.tick(false);
    expect(service.session).toHaveBeenCalledTimes(1);
    await made.add(account('a1'), true);
    expect(service.start.mock.calls.map(([, body]) => body.requestId)).toEqual(['uuid-1', 'uuid-2']);
    made.disable();
  });

  it('synchronisation pages through the accounts, tracks the remote ones it may operate, and lists again when a session appears', async () => {
    const pages: Record<string, { items: Account[]; total: number; nextCursor?: string }> = {
      first: {
        items: [
          account('remote', { state: 'in_use', occupiedBy: { type: 'remote_agent' } }),
          account('viewer', { state: 'in_use', occupiedBy: { type: 'remote_agent' }, accessRole: 'viewer' }),
          account('plain'),
        ],
        total: 4,
        nextCursor: 'c2',
      },
      c2: { items: [account('asked')], total: 4 },
    };
    const service = fakeService({
      accountsWithOpenRequests: async () => ['asked'],
      accountPage: async (cursor?: string) => pages[cursor ?? 'first'],
      activeSession: async (id: string) => (id === 'remote' ? session() : null),
      openStartRequest: async (id: string) => (id === 'asked' ? waiting() : null),
    });
    const { made } = manager(service);
    await vi.advanceTimersByTimeAsync(0);
    expect(made.snapshot().map((entry) => entry.account.id)).toEqual(['remote', 'asked']);
    expect(made.getState().accounts).toHaveLength(4);
    expect(service.start).not.toHaveBeenCalled();
    // The session that appeared refreshes the account list once more, as soon as the cadence allows.
    expect(service.accountPage.mock.calls.map(([cursor]) => cursor)).toEqual([undefined, 'c2']);

    // The service's own text is told; the browser's (an abort, a time limit, no connection) is not.
    for (const [failure, told] of [
      [new ApiError('列表不可用', 500), '列表不可用'],
      [new DOMException('Fetch is aborted', 'AbortError'), '网络请求失败，请检查网络后重试'],
      [new DOMException('The operation timed out.', 'TimeoutError'), '网络请求失败，请检查网络后重试'],
      [new TypeError('Load failed'), '网络请求失败，请检查网络后重试'],
    ] as const) {
      service.accountPage.mockRejectedValueOnce(failure);
      await vi.advanceTimersByTimeAsync(15_000);
      expect(made.getState().syncError).toBe(`同步账号失败：${told}`);
      await vi.advanceTimersByTimeAsync(15_000);
      expect(made.getState().syncError).toBe('');
    }
    made.disable();
    const calls = service.accountsWithOpenRequests.mock.calls.length;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(service.accountsWithOpenRequests).toHaveBeenCalledTimes(calls);
  });

  describe('a synchronisation bounds each request, not the listing', () => {
    /** The signals of the requests left unanswered. */
    let unanswered: AbortSignal[] = [];
    beforeEach(() => {
      unanswered = [];
    });
    /** An answer that never comes; its request ends, as a fetch does, when its signal is aborted. */
    const silent = (signal?: AbortSignal) => {
      if (signal) unanswered.push(signal);
      return new Promise<never>((_, reject) => signal?.addEventListener('abort', () => reject(signal.reason), { once: true }));
    };
    const PAGES = 50;
    const pageOf = (index: number) => ({
      items: Array.from({ length: 100 }, (_, n) => account(`p${index}-${n}`)),
      total: PAGES * 100,
      nextCursor: index + 1 < PAGES ? `c${index + 1}` : undefined,
    });
    const indexOf = (cursor?: string) => (cursor === undefined ? 0 : Number(cursor.slice(1)));
    /** Every page answered after `ms`, or never from page `silentFrom` on. */
    const pages =
      (ms: number, silentFrom = Infinity) =>
      async (cursor?: string, signal?: AbortSignal) => {
        const index = indexOf(cursor);
        if (index >= silentFrom) return silent(signal);
        await new Promise((resolve) => setTimeout(resolve, ms));
        return pageOf(index);
      };

    const cases: Array<{
      name: string;
      service: Partial<RemoteService>;
      /** Accounts listed once the listing ended well; none when it fails. */
      loaded: number;
      /** Account pages asked for by the first listing. */
      pagesAsked: number;
    }> = [
      {
        name: '50 pages answered in 500 ms each load with no failure shown',
        service: { accountPage: pages(500) },
        loaded: 5_000,
        pagesAsked: 50,
      },
      {
        name: 'a service silent from the start fails within 35 s',
        service: { accountsWithOpenRequests: (signal?: AbortSignal) => silent(signal) },
        loaded: 0,
        pagesAsked: 0,
      },
      {
        name: 'a page that stays unanswered fails the listing, which asks nothing more',
        service: { accountPage: pages(500, 3) },
        loaded: 0,
        pagesAsked: 4,
      },
    ];
    it.each(cases)('$name', async ({ service: overrides, loaded, pagesAsked }) => {
      const service = fakeService(overrides);
      const { made } = manager(service);
      const began = Date.now();
      let told: { at: number; text: string; asked: number; unaborted: number } | null = null;
      made.subscribe(() => {
        const { syncError } = made.getState();
        if (syncError === '' || told) return;
        told = { at: Date.now() - began, text: syncError, asked: service.accountPage.mock.calls.length, unaborted: 0 };
        told.unaborted = unanswered.filter((signal) => !signal.aborted).length;
      });
      // Until the listing ends, well or not, and a while after (the next synchronisation is due 15 s after it).
      for (let waited = 0; waited < 35_000 && !made.getState().loaded && !told; waited += 500) await vi.advanceTimersByTimeAsync(500);
      await vi.advanceTimersByTimeAsync(14_000);
      expect(made.getState().accounts).toHaveLength(loaded);
      if (loaded > 0) {
        expect(told).toBeNull();
      } else {
        expect(told).toMatchObject({ text: '同步账号失败：网络请求失败，请检查网络后重试', asked: pagesAsked, unaborted: 0 });
        expect(told!.at).toBeLessThanOrEqual(35_000);
        expect(unanswered.length).toBeGreaterThan(0);
      }
      expect(service.accountPage).toHaveBeenCalledTimes(pagesAsked);
      made.disable();
    });

    it('a session that appears while a slow listing runs lists again after it, never beside it', async () => {
      let inFlight = 0;
      let most = 0;
      const service = fakeService({
        accountPage: async (cursor?: string) => {
          inFlight += 1;
          most = Math.max(most, inFlight);
          await new Promise((resolve) => setTimeout(resolve, 500));
          inFlight -= 1;
          const index = indexOf(cursor);
          return { ...pageOf(index), nextCursor: index + 1 < 10 ? `c${index + 1}` : undefined };
        },
        activeSession: async (id: string) => (id === 'a1' ? session() : null),
      });
      const { made } = manager(service);
      await vi.advanceTimersByTimeAsync(1_000);
      await made.add(account('a1'), false);
      await vi.advanceTimersByTimeAsync(12_000);
      expect(service.accountPage).toHaveBeenCalledTimes(10);
      // The one the new session asked for begins 15 s after the one under way began.
      await vi.advanceTimersByTimeAsync(8_000);
      expect(most).toBe(1);
      expect(service.accountPage).toHaveBeenCalledTimes(20);
      expect(made.getState().accounts).toHaveLength(1_000);
      made.disable();
    });
  });

  describe('at size', () => {
    /** `count` accounts held by cloud browsers of another device, listed 100 a page after `pageMs`. */
    function organisation(count: number, held: number, pageMs: number) {
      const accounts = Array.from({ length: count }, (_, n) =>
        n < held ? account(`a${n}`, { state: 'in_use', occupiedBy: { type: 'remote_agent' } }) : account(`a${n}`),
      );
      return async (cursor?: string) => {
        await new Promise((resolve) => setTimeout(resolve, pageMs));
        const from = cursor === undefined ? 0 : Number(cursor);
        const next = from + 100;
        return { items: accounts.slice(from, next), total: count, nextCursor: next < count ? String(next) : undefined };
      };
    }
    const elsewhere = (id: string, phase = 'running') => session({ id, phase, controllerDeviceId: OTHER_DEVICE });

    /**
     * The browser's connections to the service: at most `count` requests
     * under way, the others waiting in order; each answered `ms` after it was
     * sent. A request's time limit counts from when the page made it, as the
     * service client's does, waiting included; one that runs out fails as the
     * browser's fetch does and gives its connection back.
     */
    function browserConnections(ms: number, count = 6) {
      const waiting: Array<() => void> = [];
      let busy = 0;
      const counts = { timedOut: 0, most: 0 };
      const next = () => {
        while (busy < count && waiting.length > 0) waiting.shift()!();
      };
      const send = <T>(answer: () => T): Promise<T> =>
        new Promise<T>((resolve, reject) => {
          let state: 'waiting' | 'sent' | 'done' = 'waiting';
          const end = () => {
            if (state === 'sent') busy -= 1;
            state = 'done';
            next();
          };
          const limit = setTimeout(() => {
            if (state === 'done') return;
            counts.timedOut += 1;
            end();
            reject(new DOMException('The operation timed out.', 'TimeoutError'));
          }, REMOTE_REQUEST_TIMEOUT_MS);
          waiting.push(() => {
            if (state !== 'waiting') return;
            state = 'sent';
            busy += 1;
            counts.most = Math.max(counts.most, busy);
            setTimeout(() => {
              if (state !== 'sent') return;
              clearTimeout(limit);
              end();
              resolve(answer());
            }, ms);
          });
          next();
        });
      return { send, counts };
    }

    /** A service 50 ms away behind six connections, with `count` sessions of another device. */
    function distantService(count: number) {
      const { send, counts } = browserConnections(50);
      const list = organisation(count, count, 0);
      const reads = new Map<string, number>();
      const service = fakeService({
        accountsWithOpenRequests: () => send(() => []),
        accountPage: async (cursor?: string) => send(() => null).then(() => list(cursor)),
        activeSession: (id: string) => send(() => elsewhere(`s-${id}`)),
        session: (id: string) =>
          send(() => {
            reads.set(id, (reads.get(id) ?? 0) + 1);
            return elsewhere(id);
          }),
      });
      return { service, counts, reads };
    }

    it.each([
      { sessions: 2_000, tracked: 30_000 },
      { sessions: 250, tracked: 5_000 },
    ])('$sessions sessions behind six connections: all tracked, none told failed, each read once a pass', async ({ sessions, tracked }) => {
      const { service, counts, reads } = distantService(sessions);
      const { made } = manager(service);
      let failedMost = 0;
      let syncFailures = 0;
      made.subscribe(() => {
        const { entries, syncError } = made.getState();
        failedMost = Math.max(failedMost, entries.filter((entry) => entry.error !== '').length);
        if (syncError !== '') syncFailures += 1;
      });
      await vi.advanceTimersByTimeAsync(tracked);
      expect(made.snapshot().filter((entry) => entry.session)).toHaveLength(sessions);

      // Two minutes more: each session read about as often as every other, none twice while another waits.
      reads.clear();
      const pagesBefore = service.accountPage.mock.calls.length;
      await vi.advanceTimersByTimeAsync(120_000);
      // The synchronisation's requests go ahead of the polls: a listing every 15 s or so, not one pass of the polls per page.
      expect(service.accountPage.mock.calls.length - pagesBefore).toBeGreaterThanOrEqual(6 * Math.ceil(sessions / 100));
      const perSession = [...reads.values()];
      expect(perSession).toHaveLength(sessions);
      expect(Math.max(...perSession) - Math.min(...perSession)).toBeLessThanOrEqual(1);
      expect({ failedMost, syncFailures, timedOut: counts.timedOut }).toEqual({ failedMost: 0, syncFailures: 0, timedOut: 0 });
      expect(counts.most).toBeLessThanOrEqual(6);
      expect(made.getState().accounts).toHaveLength(sessions);
      made.disable();
    });

    it('a few sessions behind six connections are each read once a second', async () => {
      const { service, reads } = distantService(20);
      const { made } = manager(service);
      await vi.advanceTimersByTimeAsync(5_000);
      reads.clear();
      await vi.advanceTimersByTimeAsync(10_000);
      expect(new Set(reads.values())).toEqual(new Set([10]));
      made.disable();
    });

    it('2,000 sessions answering at many moments are told to the view once a pass, and not at all while nothing changes', async () => {
      // Each answer comes in a task of its own.
      const moment = () => new Promise((resolve) => setTimeout(resolve, 0));
      // Every session's epoch moves each second until `settled`.
      let settled = false;
      let epoch = 1;
      const service = fakeService({
        accountPage: organisation(2_000, 2_000, 0),
        activeSession: async (id: string) => elsewhere(`s-${id}`),
        session: async (id: string) => {
          await moment();
          return { ...elsewhere(id), controlEpoch: settled ? epoch : Math.floor(Date.now() / 1_000) };
        },
      });
      const { made } = manager(service);
      await vi.advanceTimersByTimeAsync(500);
      expect(made.snapshot()).toHaveLength(2_000);
      let told = 0;
      made.subscribe(() => (told += 1));
      const polled = service.session.mock.calls.length;
      await vi.advanceTimersByTimeAsync(3_000);
      expect(service.session.mock.calls.length - polled).toBeGreaterThanOrEqual(4_000);
      // Three passes, each changing every entry: told at most at each pass's start and end.
      expect(told).toBeGreaterThanOrEqual(2);
      expect(told).toBeLessThanOrEqual(6);
      epoch = Math.floor(Date.now() / 1_000);
      settled = true;
      await vi.advanceTimersByTimeAsync(1_000);
      const toldWhenSettled = told;
      await vi.advanceTimersByTimeAsync(3_000);
      expect(told).toBe(toldWhenSettled);
      made.disable();
    });

    it('a synchronisation asks about a few sessions at a time, not 2,000 at once, and tells the view once a second', async () => {
      let asking = 0;
      let most = 0;
      const service = fakeService({
        accountPage: organisation(2_000, 2_000, 0),
        activeSession: async (id: string) => {
          asking += 1;
          most = Math.max(most, asking);
          await new Promise((resolve) => setTimeout(resolve, 5));
          asking -= 1;
          return elsewhere(`s-${id}`);
        },
      });
      const { made } = manager(service);
      let told = 0;
      made.subscribe(() => (told += 1));
      await vi.advanceTimersByTimeAsync(3_000);
      expect(made.snapshot().filter((entry) => entry.session)).toHaveLength(2_000);
      expect(most).toBeLessThanOrEqual(6);
      // At each tick and when the synchronisation ends, not at each of 2,000 answers.
      expect(told).toBeLessThanOrEqual(8);
      made.disable();
    });

    it('5,000 accounts with a phase change every 2 s are listed no more often than every 15 s', async () => {
      const service = fakeService({
        accountPage: organisation(5_000, 500, 200),
        activeSession: async (id: string) => elsewhere(`s-${id}`),
        // One session moves to another phase every 2 s.
        session: async (id: string) =>
          elsewhere(id, id === 's-a0' && Math.floor(Date.now() / 2_000) % 2 === 1 ? 'provisioning' : 'running'),
      });
      const { made, onSessionsChanged } = manager(service);
      await vi.advanceTimersByTimeAsync(60_000);
      // Each listing reads 50 pages; in a minute at most one listing begins every 15 s.
      expect(onSessionsChanged.mock.calls.length).toBeGreaterThanOrEqual(20);
      expect(service.accountPage.mock.calls.length).toBeLessThanOrEqual(5 * 50);
      expect(made.getState().accounts).toHaveLength(5_000);
      made.disable();
    });
  });

  it('a listing tells the view what it changed: nothing when the records read again are as they were, else the changed ones alone', async () => {
    let renamed = false;
    // Every listing reads fresh records, as the service's answers are.
    const service = fakeService({
      accountPage: async () => ({
        items: [
          account('held', { state: 'in_use', occupiedBy: { type: 'remote_agent' } }),
          account('plain', { displayName: renamed ? '已改名' : '账号plain' }),
        ],
        total: 2,
      }),
      activeSession: async () => session({ controllerDeviceId: OTHER_DEVICE }),
    });
    const { made, onSessionsChanged } = manager(service);
    // The first listing, and the one the session that appeared asks for.
    await vi.advanceTimersByTimeAsync(20_000);
    expect(onSessionsChanged.mock.calls).toEqual([[['held']]]);
    const before = made.getState();
    let told = 0;
    made.subscribe(() => (told += 1));
    const listed = service.accountPage.mock.calls.length;
    await vi.advanceTimersByTimeAsync(45_000);
    expect(service.accountPage.mock.calls.length - listed).toBe(3);
    expect({ told, state: made.getState() === before }).toEqual({ told: 0, state: true });

    renamed = true;
    await vi.advanceTimersByTimeAsync(15_000);
    const after = made.getState();
    expect(told).toBe(1);
    expect(after.accounts.map((each) => each.displayName)).toEqual(['账号held', '已改名']);
    expect([after.accounts[0] === before.accounts[0], after.entries[0] === before.entries[0]]).toEqual([true, true]);
    expect(onSessionsChanged).toHaveBeenCalledTimes(1);
    made.disable();
  });

  it('the accounts views refreshed are those showing an account whose session changed', async () => {
    const service = fakeService({ activeSession: async (id: string) => session({ id: `s-${id}` }) });
    const { made, onSessionsChanged } = manager(service);
    await made.add(account('a1'), false);
    await made.add(account('a2'), false);
    expect(onSessionsChanged.mock.calls).toEqual([[['a1']], [['a2']]]);

    const client = new QueryClient();
    const page = (...ids: string[]) => ({ items: ids.map((id) => account(id)), total: 50 });
    const views: Array<[readonly unknown[], unknown]> = [
      [accountListKey({ limit: 20 }), page('a1', 'b1')],
      [accountListKey({ limit: 20, cursor: 'c2' }), page('b2', 'b3')],
      [accountListKey({ limit: 20, state: 'in_use' }), page('b4')],
      [accountListKey({ limit: 1 }), page('b5')],
      [accountDetailKey('a1'), account('a1')],
      [accountDetailKey('b1'), account('b1')],
      [['groups', 'tree'], { items: [] }],
    ];
    for (const [key, data] of views) client.setQueryData(key, data);
    await client.invalidateQueries({ predicate: showsAnyAccount(new Set(['a1'])) });
    expect(views.filter(([key]) => client.getQueryState(key)?.isInvalidated).map(([key]) => key)).toEqual([
      accountListKey({ limit: 20 }),
      accountListKey({ limit: 20, state: 'in_use' }),
      accountDetailKey('a1'),
    ]);
    made.disable();
  });

  it('after a sign-out, the requests waiting their turn are never sent', async () => {
    const answers = Array.from({ length: 12 }, () => held<RemoteSession | null>());
    let asked = 0;
    const service = fakeService({ activeSession: () => answers[asked++].promise });
    const { made } = manager(service);
    const adds = answers.map((_, n) => made.add(account(`a${n}`), true));
    await vi.advanceTimersByTimeAsync(0);
    // Six under way, the other adds waiting their turn.
    expect(service.activeSession).toHaveBeenCalledTimes(6);
    made.disable();
    for (const answer of answers) answer.release(null);
    await Promise.all(adds);
    await vi.advanceTimersByTimeAsync(30_000);
    expect([service.activeSession, service.openStartRequest, service.start].map((call) => call.mock.calls.length)).toEqual([6, 0, 0]);
  });

  it('after disabling, nothing is asked and no answer in flight is applied', async () => {
    const slow = held<RemoteSession | null>();
    const service = fakeService({ activeSession: () => slow.promise });
    const { made } = manager(service);
    const adding = made.add(account('a1'), true);
    made.disable();
    slow.release(null);
    await adding;
    expect(service.start).not.toHaveBeenCalled();
    await made.add(account('a2'), true);
    await made.tick(false);
    await made.act('a1', 'stop');
    expect(service.activeSession).toHaveBeenCalledTimes(1);
  });
});

describe('entry labels and tones', () => {
  const base = { account: account('a'), mediaUrl: '', error: '', busy: false };
  const cases: Array<[string, Partial<RemoteEntry>, string, string]> = [
    ['accepted', { session: session({ phase: 'accepted' }) }, '等待节点', 'pending'],
    ['provisioning', { session: session({ phase: 'provisioning' }) }, '启动中', 'pending'],
    ['running', { session: session({ phase: 'running' }) }, '运行中', 'running'],
    ['stopping', { session: session({ phase: 'stopping' }) }, '停止中', 'pending'],
    ['committing', { session: session({ phase: 'committing' }) }, '保存中', 'pending'],
    ['released', { session: session({ phase: 'released' }) }, '已保存', 'idle'],
    ['failed', { session: session({ phase: 'failed' }) }, '启动失败', 'error'],
    ['recovering', { session: session({ phase: 'recovering' }) }, '待恢复', 'error'],
    ['running with an error', { session: session(), error: 'x' }, '运行中', 'error'],
    ['waiting for the account', { startRequest: waiting({ reason: 'account_busy' }) }, '等待账号空闲', 'pending'],
    ['waiting for resources', { startRequest: waiting() }, '等待云端资源', 'pending'],
    ['busy', { busy: true }, '正在启动', 'pending'],
    ['cloud browser', { account: account('a', { state: 'in_use', occupiedBy: { type: 'remote_agent' } }) }, '云端运行中', 'idle'],
    ['other holder', { account: account('a', { state: 'in_use', occupiedBy: { type: 'member' } }) }, '其他任务占用', 'idle'],
    ['account recovering', { account: account('a', { state: 'recovering' }) }, '待恢复', 'idle'],
    ['proxy error', { account: account('a', { state: 'proxy_error' }) }, '代理异常', 'idle'],
    ['available', {}, '未启动', 'idle'],
    ['error only', { error: '启动请求已失效，请检查账号权限' }, '未启动', 'error'],
  ];
  it.each(cases)('%s', (_name, fields, label, expectedTone) => {
    const entry = { ...base, ...fields };
    expect(statusLabel(entry)).toBe(label);
    expect(tone(entry)).toBe(expectedTone);
  });
});
