// The folders of a browser on this machine. Service ids become folder names,
// so each is read as a UUID first and used in its canonical lower-case form: a
// crafted id ("..", "a/b") can never name a folder outside its own.
import { appDataDir, downloadDir, joinPath } from '../../foundation/desktop';
import { isEphemeralLease, type LeaseRecord } from '../leases/leaseRecord';

export const INVALID_FOLDER_ID = '账号或会话标识无效，无法准备浏览器目录';

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

/** The canonical form of a UUID; fails for anything else. */
export function folderId(id: string): string {
  if (!UUID.test(id)) throw new Error(INVALID_FOLDER_ID);
  return id.toLowerCase();
}

export interface BrowserPaths {
  userDataPath: string;
  cachePath: string;
  downloadPath: string;
}

/** <app data>/accounts/<account id>/user-data: where a profile is restored to and committed from. */
export async function accountUserDataPath(accountId: string): Promise<string> {
  return joinPath(await appDataDir(), 'accounts', folderId(accountId), 'user-data');
}

/** The folders of an account browser; those of its session for an ephemeral lease. */
export async function accountBrowserPaths(lease: LeaseRecord): Promise<BrowserPaths> {
  const account = folderId(lease.accountId);
  const accountFolder = await joinPath(await appDataDir(), 'accounts', account);
  const folder = isEphemeralLease(lease) ? await joinPath(accountFolder, 'ephemeral-sessions', folderId(lease.sessionId)) : accountFolder;
  return {
    userDataPath: await joinPath(folder, 'user-data'),
    cachePath: await joinPath(folder, 'cache'),
    downloadPath: await joinPath(await downloadDir(), 'Ostrelin', account),
  };
}

/** The folders of a disposable session. */
export async function disposableSessionPaths(sessionId: string): Promise<BrowserPaths> {
  const session = folderId(sessionId);
  const folder = await joinPath(await appDataDir(), 'ephemeral-sessions', session);
  return {
    userDataPath: await joinPath(folder, 'user-data'),
    cachePath: await joinPath(folder, 'cache'),
    downloadPath: await joinPath(await downloadDir(), 'Ostrelin', 'ephemeral-sessions', session),
  };
}
