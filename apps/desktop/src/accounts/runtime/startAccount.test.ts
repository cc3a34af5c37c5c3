import { QueryClient, QueryObserver } from '@tanstack/react-query';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { errorMessage } from '../../foundation/errorMessage';
import { STORAGE_KEYS } from '../../foundation/storage';
import { FAKE_APP_DATA, FAKE_DOWNLOADS } from '../../testing/fakeDesktop';
import { FENCING_TOKEN_MESSAGE } from '../leases/leaseRecord';
import { leaseStore } from '../leases/leaseStore';
import { ACCOUNTS_KEY } from '../../api/queryKeys';
import { PROXIES_QUERY_KEY } from '../../proxies';
import { ACCOUNT_ID, account, LEASE_ID, restoreGlobals, road, type Road, SESSION_ID } from '../../testing/accountRoad';
import { localTaskGuard } from '../localTaskGuard';
import { runtimeContext } from './runtimeContext';
import { startsUnderWay } from './startsUnderWay';
import { undoneStarts } from './undoneStarts';
import { rowRecord } from '../rowRecord';
import type { Account } from '../../api/records/accountRecord';
import { AGENT_WITH_AUTHORIZATION, BOUND_PROXY_MISSING, HEADLESS_WITH_AUTHORIZATION, startAccount } from './startAccount';
import type { StartInput } from './startInput';
import { startMutationOptions } from './mutations';
import { START_TIME_LIMIT_MS, UNDO_STEP_MS, WIND_DOWN_MS } from './startTimeLimit';
import type { ServiceAnswer } from '../../testing/fakeService';

const context = () => runtimeContext(new QueryClient());
const start = (input: StartInput) => startAccount(input, context());
const leasesPath = `/accounts/${ACCOUNT_ID}/leases`;

afterEach(restoreGlobals);

describe('account start', () => {
  it('takes a lease, restores, launches with the assembled request and reports running', async () => {
    const { shell, service } = road();
    await start({ account: account({ platform: ' TikTok ' }) });

    expect(service.routes()).toEqual([
      `POST ${leasesPath}`,
      `POST ${leasesPath}/${LEASE_ID}/heartbeat`,
      'GET /platform-catalog',
      'GET /browser-extensions',
      `POST ${leasesPath}/${LEASE_ID}/running`,
    ]);
    expect(service.bodiesOf(`POST ${leasesPath}`)[0]).toEqual({ deviceId: 'device-1', requestId: expect.any(String) });
    expect(shell.names()).toEqual([
      'restore_account_user_data',
      'configure_media_session',
      'prepare_browser_extensions',
      'prepare_automation_session',
      'start_account',
    ]);
    const profile = `${FAKE_APP_DATA}/accounts/${ACCOUNT_ID}/user-data`;
    expect(shell.argsOf('restore_account_user_data')[0]).toMatchObject({ userDataPath: profile, grantedRevision: 3 });
    expect(shell.argsOf('prepare_browser_extensions')[0]).toEqual({ extensions: [{ name: 'a', enabled: true }] });
    expect(shell.argsOf('start_account')[0].request).toEqual({
      accountId: ACCOUNT_ID,
      platform: ' TikTok ',
      environmentOs: 'windows',
      fingerprintConfig: { schemaVersion: 1 },
      fingerprintDigest: 'd'.repeat(64),
      fingerprintSeed: null,
      userDataMode: 'persistent',
      userDataPath: profile,
      cachePath: `${FAKE_APP_DATA}/accounts/${ACCOUNT_ID}/cache`,
      downloadPath: `${FAKE_DOWNLOADS}/Ostrelin/${ACCOUNT_ID}`,
      connection: { mode: 'direct' },
      lease: { leaseId: LEASE_ID, sessionId: SESSION_ID, deviceId: 'device-1', fencingToken: 7 },
      automationBootstrapUrl: `chrome-extension://${__OSTRELIN_AUTOMATION_EXTENSION_ID__}/bootstrap.html#nonce-1`,
      authorizationUrl: null,
      startupUrl: 'https://www.tiktok.com/',
      extensionPaths: ['/ext/a'],
      headless: false,
    });
    expect(leaseStore.get(ACCOUNT_ID)).toMatchObject({ leaseId: LEASE_ID, state: 'running' });
  });

  it('an agent start pairs before the restore and waits for the extension after the launch', async () => {
    const { shell } = road();
    await start({ account: account(), options: { agentMode: true, headless: true } });
    expect(shell.names()).toEqual([
      'prepare_automation_session',
      'restore_account_user_data',
      'configure_media_session',
      'prepare_browser_extensions',
      'start_account',
      'wait_automation_session',
    ]);
    expect(shell.argsOf('start_account')[0].request).toMatchObject({ headless: true });
  });

  it("an ephemeral lease skips the restore and uses the session's folders; a seed goes through", async () => {
    const { shell } = road({ userDataMode: 'ephemeral', fingerprintSeed: 'seed-1' });
    await start({ account: account({ platform: 'Unlisted' }) });
    expect(shell.names()).not.toContain('restore_account_user_data');
    const session = `${FAKE_APP_DATA}/accounts/${ACCOUNT_ID}/ephemeral-sessions/${SESSION_ID}`;
    expect(shell.argsOf('start_account')[0].request).toMatchObject({
      userDataMode: 'ephemeral',
      userDataPath: `${session}/user-data`,
      cachePath: `${session}/cache`,
      fingerprintSeed: 'seed-1',
      startupUrl: null,
    });
  });

  it('an authorization start opens that page and never asks for the catalogue', async () => {
    const { shell, service } = road();
    await start({ account: account(), options: { authorizationUrl: 'https://auth.example/login' } });
    expect(service.routes()).not.toContain('GET /platform-catalog');
    expect(shell.argsOf('start_account')[0].request).toMatchObject({
      authorizationUrl: 'https://auth.example/login',
      startupUrl: null,
    });
  });

  it('a failed launch stops the browser, releases the lease as start_failed and forgets it', async () => {
    const { shell, service } = road();
    shell.on('start_account', () => {
      throw { code: 'BROWSER_EXITED', message: 'browser exited during startup' };
    });
    await expect(start({ account: account() })).rejects.toThrow('browser exited during startup');
    expect(shell.names().slice(-4)).toEqual(['start_account', 'clear_media_session', 'clear_media_session', 'stop_account']);
    expect(service.bodiesOf(`DELETE ${leasesPath}/${LEASE_ID}`)).toEqual([
      expect.objectContaining({ leaseId: LEASE_ID, reason: 'start_failed' }),
    ]);
    expect(leaseStore.get(ACCOUNT_ID)).toBeUndefined();
  });

  it('a start that succeeds after one undone clears the undone mark: a list read before it shows the account in use again', async () => {
    const { shell } = road();
    let launches = 0;
    shell.on('start_account', () => {
      launches += 1;
      if (launches === 1) throw { code: 'BROWSER_EXITED', message: 'browser exited during startup' };
      return null;
    });
    await expect(start({ account: account() })).rejects.toThrow('browser exited during startup');
    const undoneAt = undoneStarts.all().get(ACCOUNT_ID);
    expect(undoneAt).toBeDefined();
    // A list read while the second start ran shows the account in use here.
    const inUse = { ...account(), state: 'in_use', occupiedBy: { type: 'member' } } as Account;
    await start({ account: account() });
    expect(undoneStarts.all().get(ACCOUNT_ID)).toBeUndefined();
    expect(rowRecord(inUse, undoneAt! - 1, undoneStarts.all().get(ACCOUNT_ID))).toBe(inUse);
  });

  describe('at its time limit', () => {
    afterEach(() => vi.useRealTimers());

    /** A handler that answers only after `milliseconds`. */
    const late =
      <T>(milliseconds: number, answer: T) =>
      () =>
        new Promise<T>((resolve) => setTimeout(() => resolve(answer), milliseconds));
    const running = { accountId: ACCOUNT_ID, status: 'running', leaseId: LEASE_ID, sessionId: SESSION_ID, fencingToken: 7 };

    it.each<[string, (given: Road) => void, number, string[]]>([
      [
        'with a heartbeat, the catalogue and the extension list each 25 s late (the list under way)',
        ({ service }) => {
          service.on(`POST ${leasesPath}/${LEASE_ID}/heartbeat`, late(25_000, { json: {} }));
          service.on('GET /platform-catalog', late(25_000, { json: [] }));
          service.on('GET /browser-extensions', late(25_000, { json: [] }));
        },
        START_TIME_LIMIT_MS,
        [],
      ],
      [
        'with the running report under way',
        ({ service }) => void service.on(`POST ${leasesPath}/${LEASE_ID}/running`, late(90_000, { json: { state: 'running' } })),
        START_TIME_LIMIT_MS,
        [],
      ],
      [
        'with the launch under way, the browser up 10 s later',
        ({ shell }) => void shell.on('start_account', late(START_TIME_LIMIT_MS + 10_000, running)),
        START_TIME_LIMIT_MS + 10_000,
        [],
      ],
      [
        'with the launch under way, the browser up only after the wind-down',
        ({ shell }) => void shell.on('start_account', late(START_TIME_LIMIT_MS + 40_000, running)),
        START_TIME_LIMIT_MS + WIND_DOWN_MS,
        ['clear_media_session', 'stop_account'],
      ],
    ])(
      '%s: the page is told once the browser is stopped and the lease given back, and no step follows',
      async (_, slow, failsAt, stopsAfter) => {
        vi.useFakeTimers();
        const given = road();
        const { shell, service } = given;
        slow(given);
        const began = Date.now();
        let failure: unknown = null;
        let told: { shell: string[]; service: string[]; stored: unknown } | null = null;
        const started = start({ account: account() }).catch((error: unknown) => {
          failure = error;
          told = { shell: shell.names(), service: service.routes(), stored: leaseStore.get(ACCOUNT_ID) };
        });
        await vi.advanceTimersByTimeAsync(START_TIME_LIMIT_MS - 1);
        expect(failure).toBeNull();
        await vi.advanceTimersByTimeAsync(failsAt - START_TIME_LIMIT_MS + 1);
        await started;
        expect(Date.now() - began).toBe(failsAt);
        expect(errorMessage(failure)).toBe('操作失败，请重试');
        const atFailure = told!;
        expect(atFailure.shell.slice(-2)).toEqual(['clear_media_session', 'stop_account']);
        expect(atFailure.service.at(-1)).toBe(`DELETE ${leasesPath}/${LEASE_ID}`);
        expect(service.bodiesOf(`DELETE ${leasesPath}/${LEASE_ID}`)).toEqual([expect.objectContaining({ reason: 'start_failed' })]);
        expect(atFailure.stored).toBeUndefined();

        await vi.advanceTimersByTimeAsync(120_000);
        expect(service.routes().slice(atFailure.service.length)).toEqual([]);
        expect(shell.names().slice(atFailure.shell.length)).toEqual(stopsAfter);
        expect(leaseStore.get(ACCOUNT_ID)).toBeUndefined();
      },
    );

    it('with the service silent, the undo waits a short while only and the failure shows within the wind-down', async () => {
      vi.useFakeTimers();
      const { service } = road();
      const never = () => new Promise<ServiceAnswer>(() => undefined);
      service.on(`POST ${leasesPath}/${LEASE_ID}/running`, never);
      service.on(`DELETE ${leasesPath}/${LEASE_ID}`, never);
      let failedAt: number | null = null;
      const began = Date.now();
      const started = start({ account: account() }).catch(() => (failedAt = Date.now() - began));
      await vi.advanceTimersByTimeAsync(START_TIME_LIMIT_MS + WIND_DOWN_MS);
      await started;
      expect(failedAt).toBe(START_TIME_LIMIT_MS + UNDO_STEP_MS);
      // The release never answered: the record stays for the keeper.
      expect(leaseStore.get(ACCOUNT_ID)).toMatchObject({ leaseId: LEASE_ID });
    });

    it.each<[string, string[]]>([
      ['at the folders of the launch', ['plugin:path|resolve_directory', 'clear_media_session', 'stop_account']],
      ['at the media session', ['configure_media_session', 'clear_media_session', 'stop_account']],
    ])(
      'a shell that stops answering %s: the failure is told within the wind-down and the local task is released',
      async (_, unanswered) => {
        vi.useFakeTimers();
        const { shell } = road();
        // Once the profile is restored, these commands get no answer.
        let restored = false;
        shell.on('restore_account_user_data', () => {
          restored = true;
          return null;
        });
        for (const name of unanswered) shell.on(name, () => (restored ? new Promise(() => undefined) : FAKE_APP_DATA));
        let failedAt: number | null = null;
        const began = Date.now();
        const started = start({ account: account() }).catch(() => (failedAt = Date.now() - began));
        await vi.advanceTimersByTimeAsync(START_TIME_LIMIT_MS + WIND_DOWN_MS + 1_000);
        await started;
        // Told as the wind-down ends: the undo steps were not waited for.
        expect(failedAt).not.toBeNull();
        expect(failedAt! - (START_TIME_LIMIT_MS + WIND_DOWN_MS)).toBeLessThan(UNDO_STEP_MS);
        expect(localTaskGuard.tasksRunning()).toBe(false);
        expect(startsUnderWay.has(ACCOUNT_ID)).toBe(false);
      },
    );

    it('the failure shows when the start ends, not once the accounts and proxy lists have loaded again', async () => {
      vi.useFakeTimers();
      const { service } = road();
      service.on(`POST ${leasesPath}/${LEASE_ID}/running`, late(90_000, { json: {} }));
      const queryClient = new QueryClient();
      // Both lists on show, each answering 30 s late.
      const slowList = () => new Promise((resolve) => setTimeout(() => resolve({ items: [] }), 30_000));
      const lists = [ACCOUNTS_KEY, PROXIES_QUERY_KEY].map((queryKey) =>
        new QueryObserver(queryClient, { queryKey: [...queryKey], queryFn: slowList, retry: 1 }).subscribe(() => undefined),
      );
      let failedAt: number | null = null;
      const began = Date.now();
      const mutation = queryClient.getMutationCache().build(queryClient, startMutationOptions(queryClient));
      void mutation.execute({ account: account() }).catch(() => (failedAt = Date.now() - began));
      await vi.advanceTimersByTimeAsync(START_TIME_LIMIT_MS + WIND_DOWN_MS);
      expect(failedAt).toBe(START_TIME_LIMIT_MS);
      lists.forEach((unsubscribe) => unsubscribe());
    });

    it('does not count the profile download', async () => {
      vi.useFakeTimers();
      const { shell } = road();
      shell.on('restore_account_user_data', () => new Promise((resolve) => setTimeout(() => resolve(null), START_TIME_LIMIT_MS * 2)));
      const started = start({ account: account() });
      await vi.advanceTimersByTimeAsync(START_TIME_LIMIT_MS * 2);
      await started;
      expect(shell.names()).toContain('start_account');
    });
  });

  it('a failed release keeps the lease stored for the keeper', async () => {
    const { shell, service } = road();
    shell.on('restore_account_user_data', () => {
      throw 'restore failed';
    });
    service.on(`DELETE ${leasesPath}/${LEASE_ID}`, () => ({ status: 500, json: { message: 'down' } }));
    await expect(start({ account: account() })).rejects.toThrow('restore failed');
    expect(leaseStore.get(ACCOUNT_ID)).toMatchObject({ leaseId: LEASE_ID });
  });

  it.each([
    // 2^53 + 1 reads as 2^53 in a page: it must never be taken for a lease.
    ['beyond 2^53', '9007199254740993'],
    ['negative', '-1'],
    ['a fraction', '1.5'],
  ])('a lease whose fencing token is %s stops the start before any shell command and is not stored', async (_, token) => {
    const { shell, service } = road();
    service.on(`POST ${leasesPath}`, () => ({
      status: 200,
      text: `{"accountId":"${ACCOUNT_ID}","leaseId":"${LEASE_ID}","sessionId":"${SESSION_ID}","deviceId":"device-1","fencingToken":${token}}`,
    }));
    await expect(start({ account: account() })).rejects.toThrow(FENCING_TOKEN_MESSAGE);
    expect(shell.names()).toEqual([]);
    expect(service.routes()).toEqual([`POST ${leasesPath}`]);
    expect(window.localStorage.getItem(STORAGE_KEYS.localLeases)).toBeNull();
  });

  it('an account id that is no UUID never becomes a folder: the start fails and the lease goes back', async () => {
    const crafted = '../../../.config';
    const { shell, service, lease } = road();
    service.on(`POST /accounts/${encodeURIComponent(crafted)}/leases`, () => ({ json: { ...lease, accountId: crafted } }));
    await expect(start({ account: account({ id: crafted }) })).rejects.toThrow('账号或会话标识无效');
    expect(shell.names()).not.toContain('restore_account_user_data');
    expect(shell.names()).not.toContain('start_account');
    expect(service.bodiesOf(`DELETE /accounts/${encodeURIComponent(crafted)}/leases/${LEASE_ID}`)).toEqual([
      expect.objectContaining({ reason: 'start_failed' }),
    ]);
  });

  it.each<[string, StartInput['options'], string]>([
    ['agent', { agentMode: true, authorizationUrl: 'https://a.example' }, AGENT_WITH_AUTHORIZATION],
    ['headless', { headless: true, authorizationUrl: 'https://a.example' }, HEADLESS_WITH_AUTHORIZATION],
  ])('an authorization start in %s mode is refused before the lease', async (_, options, message) => {
    const { service } = road();
    await expect(start({ account: account(), options })).rejects.toThrow(message);
    expect(service.routes()).toEqual([]);
  });

  it('a proxied account whose proxy is gone or fails the local test never asks for a lease', async () => {
    const { shell, service } = road();
    const proxy = {
      id: 'p1',
      revision: 2,
      type: 'http',
      host: '127.0.0.1',
      port: 3128,
      authType: 'username_password',
      username: 'u',
      password: 'secret',
    };
    service.on('GET /network-profiles', () => ({ json: { items: [proxy] } }));
    await expect(start({ account: account({ connectionMode: 'proxy', networkProfileId: 'p2' }) })).rejects.toThrow(BOUND_PROXY_MISSING);
    shell.on('test_local_proxy', () => {
      throw 'proxy refused: 407 for u:secret@127.0.0.1';
    });
    const failure = await start({ account: account({ connectionMode: 'proxy', networkProfileId: 'p1' }) }).catch((error: Error) => error);
    expect(String(failure)).toContain('本机无法通过代理建立连接');
    expect(String(failure)).not.toContain('secret');
    expect(service.routes().filter((route) => route.includes('/leases'))).toEqual([]);
  });

  it("a proxied account starts through its proxy's record", async () => {
    const { shell, service } = road();
    const proxy = {
      id: 'p1',
      revision: 2,
      type: 'socks5',
      host: '10.0.0.2',
      port: 1080,
      authType: 'username_password',
      username: 'u',
      password: 'pw',
    };
    service.on('GET /network-profiles', () => ({ json: { items: [proxy] } }));
    shell.on('test_local_proxy', () => null);
    await start({ account: account({ connectionMode: 'proxy', networkProfileId: 'p1' }) });
    expect(shell.argsOf('start_account')[0].request).toMatchObject({
      connection: {
        mode: 'proxy',
        profile_id: 'p1',
        revision: 2,
        proxy_type: 'socks5',
        host: '10.0.0.2',
        port: 1080,
        username: 'u',
        password: 'pw',
      },
    });
  });
});
