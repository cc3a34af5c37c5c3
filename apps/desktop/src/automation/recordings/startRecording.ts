// Opening a recording browser: the account's browser runs here under this
// device's lease with the automation extension paired, and the shell arms a
// recorder for its session.
import { leaseStore } from '../../accounts';
import { listRuntimes, shellCall, type StartInput } from '../../accounts';
import { accountsApi, authApi } from '../../api/service';
import { accountBrowserRuns } from './recordingEnd';

export const STOP_FIRST = '请先停止此浏览器，再通过录制入口启动';
export const NO_LOCAL_SESSION = '未取得本机账号会话';
export const EXTENSION_NOT_CONNECTED = '此浏览器未连接录制扩展，请先在账号列表停止，再从录制入口启动';
export const RECORDING_OPENED = '录制浏览器已打开。请在浏览器中开始并结束录制，然后刷新记录。';

/** The agent-mode account start (the start mutation's work). */
export type StartAccountBrowser = (input: StartInput) => Promise<unknown>;

/** A recording browser opened from the recordings page. */
export interface OpenedRecording {
  recordingId: string;
  accountId: string;
  accountName?: string;
}

export const recordingName = (platform: string) => `${platform} 操作录制`;

/** Starts (or reuses) the account's browser and arms its recorder; resolves with the recording id. */
export async function openRecordingBrowser(accountId: string, start: StartAccountBrowser): Promise<string> {
  const [identity, account, runtimes] = await Promise.all([authApi.me(), accountsApi.get(accountId), listRuntimes()]);
  if (!accountBrowserRuns(runtimes, accountId)) {
    await start({ account, options: { agentMode: true } });
  } else if (!leaseStore.get(accountId)) {
    throw new Error(STOP_FIRST);
  }
  const lease = leaseStore.get(accountId);
  if (!lease) throw new Error(NO_LOCAL_SESSION);
  try {
    await shellCall('wait_automation_session', { sessionId: lease.sessionId });
  } catch {
    throw new Error(EXTENSION_NOT_CONNECTED);
  }
  return shellCall('arm_automation_recording', {
    accountId,
    sessionId: lease.sessionId,
    organizationId: identity.organization.id,
    userId: identity.user.id,
    name: recordingName(account.platform),
    platform: account.platform,
  });
}
