import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { LOOKUP_ADDRESSES } from '../foundation/config';
import { STORAGE_KEYS } from '../foundation/storage';
import { FAKE_APP_DATA, FAKE_DOWNLOADS, installFakeDesktop, type FakeDesktop } from '../testing/fakeDesktop';
import { installFakeService } from '../testing/fakeService';
import { restoreGlobals } from '../testing/accountRoad';
import { listDisposableSessions, startDisposableSession, stopDisposableSession } from './disposableSessions';

let shell: FakeDesktop;

const snapshotOf = (request: { accountId: string; environmentOs: string; headless: boolean }) => ({
  sessionId: request.accountId,
  status: 'running',
  headless: request.headless,
  environmentOs: request.environmentOs,
  fingerprintId: 'fp-1',
  idleTimeoutSecs: 300,
  expiresAtMs: Date.parse('2026-12-14T01:05:00Z'),
});

beforeEach(() => {
  window.localStorage.setItem(STORAGE_KEYS.authToken, 't');
  window.localStorage.setItem(STORAGE_KEYS.deviceId, 'device-1');
  installFakeService();
  shell = installFakeDesktop()
    .on('configure_media_session', () => null)
    .on('prepare_automation_session', () => 'n1')
    .on('start_ephemeral_session', (args) => snapshotOf(args.request as never))
    .on('wait_automation_session', () => null)
    .on('stop_ephemeral_session', () => null)
    .on('clear_media_session', () => null);
});
afterEach(restoreGlobals);

/** The start request the shell was given, as far as the tests read it. */
type StartRequest = Record<string, unknown> & { accountId: string; fingerprintConfig: Record<string, unknown> };

describe('disposable sessions', () => {
  it('starts with a fresh fingerprint and its own folders, and describes the session', async () => {
    const description = await startDisposableSession({ environmentOs: 'macos', startupUrl: 'https://a.example/', idleTimeoutSec: 60 });
    expect(shell.names()).toEqual([
      'configure_media_session',
      'prepare_automation_session',
      'start_ephemeral_session',
      'wait_automation_session',
    ]);
    const [{ request, idleTimeoutSecs }] = shell.argsOf('start_ephemeral_session') as never as [
      { request: Record<string, unknown>; idleTimeoutSecs: number },
    ];
    const id = request.accountId as string;
    expect(request).toMatchObject({
      platform: 'ephemeral',
      environmentOs: 'macos',
      userDataMode: 'ephemeral',
      userDataPath: `${FAKE_APP_DATA}/ephemeral-sessions/${id}/user-data`,
      cachePath: `${FAKE_APP_DATA}/ephemeral-sessions/${id}/cache`,
      downloadPath: `${FAKE_DOWNLOADS}/Ostrelin/ephemeral-sessions/${id}`,
      connection: { mode: 'direct' },
      lease: { leaseId: '', sessionId: id, deviceId: 'device-1', fencingToken: 0 },
      automationBootstrapUrl: `chrome-extension://${__OSTRELIN_AUTOMATION_EXTENSION_ID__}/bootstrap.html#n1`,
      authorizationUrl: null,
      startupUrl: 'https://a.example/',
      extensionPaths: [],
      headless: false,
    });
    expect(request.fingerprintSeed).toMatch(/^[0-9a-f]{64}$/);
    expect(request.fingerprintDigest).toBe(request.fingerprintSeed);
    expect(idleTimeoutSecs).toBe(60);
    expect(description).toEqual({
      sessionId: id,
      headless: false,
      environmentOs: 'macos',
      fingerprintId: 'fp-1',
      idleTimeoutSec: 300,
      expiresAt: '2026-12-14T01:05:00.000Z',
    });

    await startDisposableSession({});
    const second = (shell.argsOf('start_ephemeral_session')[1] as { request: StartRequest }).request;
    expect(second.fingerprintDigest).not.toBe(request.fingerprintDigest);
    expect(second.accountId).not.toBe(id);
  });

  it('an inline proxy is trimmed and named after the session; its exit sets locale sources', async () => {
    shell.on('lookup_proxy_exit', () => ({
      ip: '198.51.100.7',
      country_code: 'DE',
      city: 'Berlin',
      timezone: 'Europe/Berlin',
      latitude: 52.5,
      longitude: 13.4,
      languages: 'de-DE,de',
    }));
    await startDisposableSession({
      proxy: { type: 'socks5', host: '  10.1.1.1 ', port: 1080, username: 'u', password: 'p' },
      matchProxyLocale: true,
      locale: 'en',
    });
    const request = (shell.argsOf('start_ephemeral_session')[0] as { request: StartRequest }).request;
    expect(request.connection).toEqual({
      mode: 'proxy',
      profile_id: `inline:${request.accountId}`,
      revision: 1,
      proxy_type: 'socks5',
      host: '10.1.1.1',
      port: 1080,
      username: 'u',
      password: 'p',
    });
    expect(shell.argsOf('lookup_proxy_exit')[0]).toEqual({ connection: request.connection, provider: LOOKUP_ADDRESSES[0] });
    expect(request.fingerprintConfig.locale).toEqual({ primary: 'en', languages: ['en'] });
    expect(request.fingerprintConfig.timezone).toEqual({ id: 'Europe/Berlin', source: 'ip_snapshot' });
    expect(request.fingerprintConfig.geolocation).toMatchObject({ ip: '198.51.100.7', country: 'DE' });
  });

  it.each([
    { step: 'the pairing wait', failing: 'wait_automation_session', cleanUp: 'stop_ephemeral_session' },
    { step: 'the launch', failing: 'start_ephemeral_session', cleanUp: 'clear_media_session' },
  ])('a failure of $step leaves no session behind', async ({ failing, cleanUp }) => {
    shell.on(failing, () => {
      throw { code: 'X', message: `${failing} failed` };
    });
    await expect(startDisposableSession({})).rejects.toThrow(`${failing} failed`);
    expect(shell.names().at(-1)).toBe(cleanUp);
  });

  it('a request that is no longer current stops before the shell is asked', async () => {
    await expect(
      startDisposableSession({}, () => {
        throw new Error('请求已结束');
      }),
    ).rejects.toThrow('请求已结束');
    expect(shell.names()).toEqual([]);
  });

  it('lists and stops through the shell; without the desktop the list is empty and a stop is refused', async () => {
    shell.on('list_ephemeral_sessions', () => [snapshotOf({ accountId: 's1', environmentOs: 'windows', headless: true })]);
    expect((await listDisposableSessions()).items.map((item) => item.sessionId)).toEqual(['s1']);
    expect(await stopDisposableSession('s1')).toEqual({ sessionId: 's1', stopped: true });
    delete window.__OSTRELIN_INTERNALS__;
    expect(await listDisposableSessions()).toEqual({ items: [] });
    await expect(stopDisposableSession('s1')).rejects.toThrow('请在 Ostrelin 桌面客户端中停止浏览器');
  });
});
