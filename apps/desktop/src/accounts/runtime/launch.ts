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
import { shellCall } from './shellCalls';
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
  /** Checked before the browser is started: a start whose time is up starts no browser. */
  ensureInTime?: () => void;
}

/** The catalogue url of the account's platform: names compared trimmed and lower-cased; null when none. */
export async function platformStartPage(platform: string): Promise<string | null> {
  const { items } = await platformCatalogApi.list();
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
  if (account.connectionMode === 'proxy' && !account.networkProfileId) throw new Error(PROXY_NOT_BOUND);
  const authorizationUrl = input.authorizationUrl || null;
  const startupUrl = authorizationUrl === null ? await platformStartPage(account.platform) : null;
  const paths = await accountBrowserPaths(lease);
  const connection = accountConnection(account, input.proxy);
  const credentials = syncCredentials();

  try {
    await shellCall('configure_media_session', { sessionId: lease.sessionId, ...credentials });
    const extensionPaths = await shellCall('prepare_browser_extensions', {
      extensions: await enabledBrowserExtensions(),
    });
    const bootstrapUrl = input.bootstrapUrl || (await prepareBootstrapUrl(lease.sessionId));
    input.ensureInTime?.();
    return await shellCall('start_account', {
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
  } catch (error) {
    await shellCall('clear_media_session', { sessionId: lease.sessionId }).catch(() => undefined);
    throw error;
  }
}
