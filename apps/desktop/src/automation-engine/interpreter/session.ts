// The browser session a run works in: the account's lease, its browser
// started with the automation extension paired, and the lease reported
// running. A set-up that fails after the lease was taken undoes what it did.
import { automationBootstrapUrl } from '../../foundation/automationExtension';
import type { InterpreterEnvironment, SessionLease, SessionProxy } from './environment';
import { messageOf, MESSAGES, SessionStartFailed } from './errors';

/** Called with the lease when the set-up fails (the failure screenshot of the run). */
export type SessionFailureHook = (lease: SessionLease) => Promise<void>;

/** Sets up the account's automation session; resolves with the running lease. */
export async function acquireAutomationSession(
  env: InterpreterEnvironment,
  accountId: string,
  onFailure: SessionFailureHook,
): Promise<SessionLease> {
  const { roads } = env;
  const account = await roads.readAccount(accountId);
  let proxy: SessionProxy | undefined;
  if (account.connectionMode === 'proxy') {
    proxy = (await roads.networkProfiles()).find((entry) => entry.id === account.networkProfileId);
    if (!proxy) throw new Error(MESSAGES.proxyMissing);
    await roads.testProxy(proxy);
  }

  const acquired = await roads.acquireLease(accountId);
  let ended = false;
  const stopHeartbeat = roads.startHeartbeat(acquired, () => ended);
  const lease = () => roads.currentLease(acquired);
  try {
    const nonce = await env.shell.prepareSession(acquired.sessionId);
    await roads.restoreUserData(lease());
    await roads.heartbeat(lease());
    await roads.launch(account, lease(), proxy, automationBootstrapUrl(nonce));
    await env.shell.waitSession(acquired.sessionId);
    return await roads.reportRunning(lease());
  } catch (error) {
    ended = true;
    const failed = lease();
    await onFailure(failed);
    await roads.stopLocalBrowser(accountId, failed).catch(() => undefined);
    try {
      await roads.releaseLease(failed, 'start_failed');
      roads.forgetLease(failed);
    } catch {
      // The record stays stored; the keeper loop or a resume sweep settles it.
    }
    throw new SessionStartFailed(messageOf(error), failed);
  } finally {
    ended = true;
    stopHeartbeat();
  }
}
