// The shell's account commands as the start and stop roads call them: each
// with exactly its argument keys, failures normalised to an Error carrying the
// shell's message, and what each does without the desktop.
import { invoke, isDesktop, toError } from '../../foundation/desktop';
import type { CommandArgs, CommandName, CommandResult } from '../../foundation/commands';
import type { RuntimeSnapshot } from '../../foundation/shellRecords';
import { isEphemeralLease, leaseBinding, type LeaseRecord } from '../leases/leaseRecord';
import { accountUserDataPath } from './paths';
import { syncCredentials } from './syncCredentials';

export const START_DESKTOP_ONLY = '请在 Ostrelin 桌面客户端中启动浏览器';
export const STOP_DESKTOP_ONLY = '请在 Ostrelin 桌面客户端中停止本地浏览器';
export const COMMIT_DESKTOP_ONLY = '请在 Ostrelin 桌面客户端中停止浏览器';

/** A shell command whose rejection becomes an Error with the shell's message. */
export async function shellCall<K extends CommandName>(command: K, args: CommandArgs<K>): Promise<CommandResult<K>> {
  try {
    return await (invoke as (name: K, args: CommandArgs<K>) => Promise<CommandResult<K>>)(command, args);
  } catch (error) {
    throw toError(error);
  }
}

/** The browsers the shell tracks; none without the desktop. */
export async function listRuntimes(): Promise<RuntimeSnapshot[]> {
  if (!isDesktop()) return [];
  return shellCall('get_local_runtime_state', {});
}

/** Whether the account's profile holds data not yet committed; true without the desktop. */
export async function hasPendingUserData(accountId: string): Promise<boolean> {
  if (!isDesktop()) return true;
  return shellCall('account_has_pending_user_data', { accountId });
}

/** Brings the granted revision of the profile down (not for an ephemeral lease). */
export async function restoreUserData(lease: LeaseRecord): Promise<void> {
  if (isEphemeralLease(lease)) return;
  if (!isDesktop()) throw new Error(START_DESKTOP_ONLY);
  const credentials = syncCredentials();
  await shellCall('restore_account_user_data', {
    accountId: lease.accountId,
    userDataPath: await accountUserDataPath(lease.accountId),
    grantedRevision: lease.userDataRevision ?? 0,
    ...credentials,
  });
}

/** Commits the profile under the lease; the new revision (an ephemeral lease keeps its own). */
export async function commitUserData(lease: LeaseRecord): Promise<number> {
  if (isEphemeralLease(lease)) return lease.userDataRevision ?? 0;
  if (!isDesktop()) throw new Error(COMMIT_DESKTOP_ONLY);
  const credentials = syncCredentials();
  return shellCall('commit_account_user_data', {
    accountId: lease.accountId,
    userDataPath: await accountUserDataPath(lease.accountId),
    browserVersion: 'system-adapter',
    baseRevision: lease.userDataRevision ?? 0,
    lease: leaseBinding(lease),
    ...credentials,
  });
}

/** Moves the shell's lease deadline of the account's browser to 60 s from now. */
export async function renewLease(lease: LeaseRecord): Promise<void> {
  if (!isDesktop()) return;
  await shellCall('renew_account_lease', { accountId: lease.accountId, lease: leaseBinding(lease) });
}

/** Ends the session's media access (with a lease), then stops the account's browser. */
export async function stopLocalBrowser(accountId: string, lease: LeaseRecord | null): Promise<void> {
  if (!isDesktop()) return;
  if (lease) await shellCall('clear_media_session', { sessionId: lease.sessionId });
  await shellCall('stop_account', { accountId, lease: lease ? leaseBinding(lease) : null });
}
