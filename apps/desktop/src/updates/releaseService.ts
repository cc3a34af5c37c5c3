// The service's release check and release list: plain GET requests to the
// service's base address, without the bearer token or the service client.
import { API_BASE_URL } from '../foundation/config';
import type { DesktopInfo } from '../foundation/shellRecords';
import { timeoutSignal } from '../foundation/timeout';
import type { CheckResult, HistoryPage } from './updateRecords';

const REQUEST_LIMIT_MS = 30_000;
export const HISTORY_PAGE_SIZE = 20;

/**
 * A failed answer fails with its "message", else "版本服务请求失败（{status}）".
 * No answer at all (network, time limit) fails with an empty message, so that
 * each view shows its own fallback instead of the browser's English text.
 */
async function plainGet<T>(path: string, query: URLSearchParams): Promise<T> {
  let response: Response;
  try {
    response = await fetch(`${API_BASE_URL}${path}?${query.toString()}`, {
      credentials: 'omit',
      referrerPolicy: 'no-referrer',
      signal: timeoutSignal(REQUEST_LIMIT_MS),
    });
  } catch {
    throw new Error('');
  }
  const answer: unknown = await response.json().catch(() => undefined);
  if (!response.ok) {
    const message = (answer as { message?: unknown } | undefined)?.message;
    throw new Error(typeof message === 'string' && message ? message : `版本服务请求失败（${response.status}）`);
  }
  if (answer === undefined) throw new Error('');
  return answer as T;
}

/** The query of the update check: "platform", "version", "osVersion", in this order. */
export function checkQuery(info: DesktopInfo): URLSearchParams {
  return new URLSearchParams([
    ['platform', info.platform],
    ['version', info.version],
    ['osVersion', info.osVersion],
  ]);
}

export function checkForRelease(info: DesktopInfo): Promise<CheckResult> {
  return plainGet<CheckResult>('/desktop-updates/check', checkQuery(info));
}

export function releaseHistory(platform: string, offset: number): Promise<HistoryPage> {
  return plainGet<HistoryPage>(
    '/desktop-releases',
    new URLSearchParams([
      ['platform', platform],
      ['offset', String(offset)],
      ['limit', String(HISTORY_PAGE_SIZE)],
    ]),
  );
}
