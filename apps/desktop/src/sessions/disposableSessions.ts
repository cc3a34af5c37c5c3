// Disposable browser sessions: browsers of no account, each with a fresh
// fingerprint, an empty profile and optionally a proxy, thrown away when
// stopped or idle. The shell's session table is the only record of them; the
// service is not told.
import { proxiesApi } from '../api/service';
import { localTaskGuard, deviceId, disposableSessionPaths, prepareBootstrapUrl, shellCall } from '../accounts';
import { API_BASE_URL } from '../foundation/config';
import { isDesktop } from '../foundation/desktop';
import type { ConnectionConfig, EphemeralSessionSnapshot, StartAccountRequest } from '../foundation/shellRecords';
import { tokenStore } from '../foundation/storage';
import { checkDirectExitIp, checkExitIpThrough, proxyConnection, type ExitIpResult } from '../proxies';
import { defaultEnvironmentOs, randomFingerprintDigest, sessionFingerprintConfig } from './sessionFingerprint';

export const START_DESKTOP_ONLY = '请在 Ostrelin 桌面客户端中启动浏览器';
export const STOP_DESKTOP_ONLY = '请在 Ostrelin 桌面客户端中停止浏览器';
export const NOT_SIGNED_IN = '请先登录 Ostrelin 桌面端';
export const TEAM_PROXY_MISSING = '指定的团队代理不存在或不可用';

export interface InlineProxy {
  type: 'http' | 'https' | 'socks5';
  host: string;
  port: number;
  username?: string | null;
  password?: string | null;
}

/** The agent tool's arguments, unchanged. */
export interface SessionArguments {
  environmentOs?: 'macos' | 'windows';
  networkProfileId?: string;
  proxy?: InlineProxy;
  matchProxyLocale?: boolean;
  locale?: string;
  timezone?: string;
  startupUrl?: string;
  headless?: boolean;
  idleTimeoutSec?: number;
}

export interface SessionDescription {
  sessionId: string;
  headless: boolean;
  environmentOs: 'macos' | 'windows';
  fingerprintId: string;
  idleTimeoutSec: number;
  /** ISO 8601, UTC. */
  expiresAt: string;
}

export function describeSession(snapshot: EphemeralSessionSnapshot): SessionDescription {
  return {
    sessionId: snapshot.sessionId,
    headless: snapshot.headless,
    environmentOs: snapshot.environmentOs,
    fingerprintId: snapshot.fingerprintId,
    idleTimeoutSec: snapshot.idleTimeoutSecs,
    expiresAt: new Date(snapshot.expiresAtMs).toISOString(),
  };
}

/** Direct, an organisation proxy, or the inline one. Its password goes to the shell alone. */
export async function sessionConnection(args: SessionArguments, sessionId: string): Promise<ConnectionConfig> {
  if (args.networkProfileId) {
    const { items } = await proxiesApi.list();
    const proxy = items.find((entry) => entry.id === args.networkProfileId);
    if (!proxy) throw new Error(TEAM_PROXY_MISSING);
    return proxyConnection(proxy);
  }
  if (args.proxy) {
    return {
      mode: 'proxy',
      profile_id: `inline:${sessionId}`,
      revision: 1,
      proxy_type: args.proxy.type,
      host: args.proxy.host.trim(),
      port: args.proxy.port,
      username: args.proxy.username ?? null,
      password: args.proxy.password ?? null,
    };
  }
  return { mode: 'direct' };
}

function exitCheck(connection: ConnectionConfig): Promise<ExitIpResult> {
  return connection.mode === 'proxy' ? checkExitIpThrough(connection) : checkDirectExitIp();
}

/**
 * Starts a session; `active` fails when the caller's request is no longer
 * current. A failure once the shell is involved leaves no session behind.
 */
export async function startDisposableSession(
  args: SessionArguments,
  active: () => Promise<void> | void = () => undefined,
): Promise<SessionDescription> {
  localTaskGuard.check();
  if (!isDesktop()) throw new Error(START_DESKTOP_ONLY);
  const authToken = tokenStore.read();
  if (authToken === null) throw new Error(NOT_SIGNED_IN);

  const sessionId = crypto.randomUUID();
  const digest = randomFingerprintDigest();
  const environmentOs = args.environmentOs ?? defaultEnvironmentOs();
  const connection = await sessionConnection(args, sessionId);
  await active();

  let exit: ExitIpResult | null = null;
  if (args.matchProxyLocale) {
    exit = await exitCheck(connection);
    await active();
  }
  const fingerprintConfig = sessionFingerprintConfig({ locale: args.locale, timezone: args.timezone, exit });
  const paths = await disposableSessionPaths(sessionId);

  let started = false;
  try {
    await shellCall('configure_media_session', { sessionId, apiBaseUrl: API_BASE_URL, authToken });
    const bootstrapUrl = await prepareBootstrapUrl(sessionId);
    const request: StartAccountRequest = {
      accountId: sessionId,
      platform: 'ephemeral',
      environmentOs,
      fingerprintConfig,
      fingerprintDigest: digest,
      fingerprintSeed: digest,
      userDataMode: 'ephemeral',
      ...paths,
      connection,
      lease: { leaseId: '', sessionId, deviceId: deviceId(), fencingToken: 0 },
      automationBootstrapUrl: bootstrapUrl,
      authorizationUrl: null,
      startupUrl: args.startupUrl ?? null,
      extensionPaths: [],
      headless: args.headless === true,
    };
    const snapshot = await shellCall('start_ephemeral_session', {
      request,
      idleTimeoutSecs: args.idleTimeoutSec ?? null,
    });
    started = true;
    await shellCall('wait_automation_session', { sessionId });
    return describeSession(snapshot);
  } catch (error) {
    const cleanUp = started ? shellCall('stop_ephemeral_session', { sessionId }) : shellCall('clear_media_session', { sessionId });
    await cleanUp.catch(() => undefined);
    throw error;
  }
}

/** The sessions the shell holds; none without the desktop. */
export async function listDisposableSessions(): Promise<{ items: SessionDescription[] }> {
  if (!isDesktop()) return { items: [] };
  return { items: (await shellCall('list_ephemeral_sessions', {})).map(describeSession) };
}

export async function stopDisposableSession(sessionId: string): Promise<{ sessionId: string; stopped: true }> {
  if (!isDesktop()) throw new Error(STOP_DESKTOP_ONLY);
  await shellCall('stop_ephemeral_session', { sessionId });
  return { sessionId, stopped: true };
}
