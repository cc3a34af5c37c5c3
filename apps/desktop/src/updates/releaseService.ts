// The service's release check and release list: anonymous GET requests with
// a 30 s limit. A failed answer fails with its "message", else
// "版本服务请求失败（{status}）"; no answer at all fails with an empty message,
// so that each view shows its own fallback.
import { request, type RequestOptions } from '../api/client';
import type { DesktopInfo } from '../foundation/shellRecords';
import { readCheckResult, readHistoryPage, type CheckResult, type HistoryPage } from './updateRecords';

export const HISTORY_PAGE_SIZE = 20;

const RELEASE_REQUEST: RequestOptions = {
  anonymous: true,
  timeoutMs: 30_000,
  failureText: (status, serviceMessage) => serviceMessage || `版本服务请求失败（${status}）`,
};

const releaseGet = (path: string, query: URLSearchParams): Promise<unknown> => request(`${path}?${query.toString()}`, RELEASE_REQUEST);

/** The query of the update check: "platform", "version", "osVersion", in this order. */
export function checkQuery(info: DesktopInfo): URLSearchParams {
  return new URLSearchParams([
    ['platform', info.platform],
    ['version', info.version],
    ['osVersion', info.osVersion],
  ]);
}

export async function checkForRelease(info: DesktopInfo): Promise<CheckResult> {
  return readCheckResult(await releaseGet('/desktop-updates/check', checkQuery(info)));
}

export async function releaseHistory(platform: string, offset: number): Promise<HistoryPage> {
  const answer = await releaseGet(
    '/desktop-releases',
    new URLSearchParams([
      ['platform', platform],
      ['offset', String(offset)],
      ['limit', String(HISTORY_PAGE_SIZE)],
    ]),
  );
  return readHistoryPage(answer);
}
