// The launch of an account browser: everything "start_account" needs, in the
// order the shell expects it, under a lease the caller already holds.
import { platformCatalogApi } from '../../api/service';
import { automationBootstrapUrl } from '../../foundation/automationExtension';
import { isDesktop } from '../../foundation/desktop';
import { enabledBrowserExtensions } from '../../extensions';
import type { RuntimeSnapshot } from '../../foundation/shellRecords';
import type { ProxyRecord } from '../../proxies';
import { localTaskGuard } from '../localTaskGuard';
import { leaseBinding, type LeaseRecord } from '../leases/leaseRecord';
import { accountConnection, PROXY_NOT_BOUND } from './connection';
import { accountBrowserPaths } from './paths';
import { shellCall, stopLocalBrowser } from './shellCalls';
import type { StartAccount } from './startInput';
import { syncCredentials } from './syncCredentials';

export interface LaunchInput {
  account: StartAccount;
  lease: LeaseRecord;
  /** The bound proxy's record (proxied accounts). */
  proxy?: ProxyRecord;
  authorizationUrl?: string | null;
  headless?: boolean;
  /** A bootstrap address made by the caller; else one is made here. */
  bootstrapUrl?: string | null;
  /** The time limit of the start the launch is part of. */
  limit?: LaunchLimit;
}

/**
 * What a launch does under a start's time limit: service requests take its
 * signal, shell commands go through `shell` (an answer too late for the start
 * goes to `undoLate`), the undo of a failed launch goes through `undo` (waited
 * for a short while only), and no browser is started once the time is up.
 */
export interface LaunchLimit {
  readonly signal: AbortSignal;
  check(): void;
  shell<T>(work: Promise<T>, undoLate?: (result: T) => Promise<unknown>): Promise<T>;
  undo(work: Promise<unknown>): Promise<void>;
}

/** No limit: every step as it comes. */
const UNLIMITED: LaunchLimit = {
  signal: new AbortController().signal,
  check: () => undefined,
  shell: (work) => work,
  undo: (work) =>
    work.then(
      () => undefined,
      () => undefined,
    ),
};

/** The catalogue url of the account's platform: names compared trimmed and lower-cased; null when none. */
export async function platformStartPage(platform: string, signal?: AbortSignal): Promise<string | null> {
  const { items } = await platformCatalogApi.list(signal);
  const wanted = platform.trim().toLowerCase();
  return items.find((entry) => entry.name.toLowerCase() === wanted)?.url || null;
}

/** A pairing nonce for the session, as the bootstrap address the browser opens. */
export async function prepareBootstrapUrl(sessionId: string): Promise<string> {
  return automationBootstrapUrl(await shellCall('prepare_automation_session', { sessionId }));
}

/**
 * Starts the account's browser in the shell. Without the desktop it does
 * nothing. A failure after the media session was configured clears it again.
 */
export async function launchAccountBrowser(input: LaunchInput): Promise<RuntimeSnapshot | null> {
  localTaskGuard.check();
  if (!isDesktop()) return null;
  const { account, lease } = input;
  const limit = input.limit ?? UNLIMITED;
  if (account.connectionMode === 'proxy' && !account.networkProfileId) throw new Error(PROXY_NOT_BOUND);
  const authorizationUrl = input.authorizationUrl || null;
  const startupUrl = authorizationUrl === null ? await platformStartPage(account.platform, limit.signal) : null;
  const paths = await limit.shell(accountBrowserPaths(lease));
  const connection = accountConnection(account, input.proxy);
  const credentials = syncCredentials();

  const clearMediaSession = () => shellCall('clear_media_session', { sessionId: lease.sessionId });
  try {
    await limit.shell(shellCall('configure_media_session', { sessionId: lease.sessionId, ...credentials }), clearMediaSession);
    const extensions = await enabledBrowserExtensions(limit.signal);
    const extensionPaths = await limit.shell(shellCall('prepare_browser_extensions', { extensions }));
    const bootstrapUrl = input.bootstrapUrl || (await limit.shell(prepareBootstrapUrl(lease.sessionId)));
    limit.check();
    const launched = shellCall('start_account', {
      request: {
        accountId: account.id,
        platform: account.platform,
        environmentOs: account.environmentOs,
        fingerprintConfig: account.fingerprintConfig,
        fingerprintDigest: account.fingerprintDigest,
        fingerprintSeed: lease.fingerprintSeed ? lease.fingerprintSeed : null,
        userDataMode: lease.userDataMode === 'ephemeral' ? 'ephemeral' : 'persistent',
        ...paths,
        connection,
        lease: leaseBinding(lease),
        automationBootstrapUrl: bootstrapUrl,
        authorizationUrl,
        startupUrl,
        extensionPaths,
        headless: input.headless === true,
      },
    });
    // A browser that comes up after its start has failed is stopped at once.
    return await limit.shell(launched, () => stopLocalBrowser(account.id, lease));
  } catch (error) {
    await limit.undo(clearMediaSession());
    throw error;
  }
}
