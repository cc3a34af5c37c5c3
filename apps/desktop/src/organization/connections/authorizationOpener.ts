// Opening a platform's authorization page: in a browser account's own browser,
// through the shell (which opens only the platforms' allowed pages in the
// default browser), or on the web in a new tab without opener or referrer.
import type { StartAccount, StartInput } from '../../accounts';

export const POPUP_BLOCKED = '浏览器阻止了弹出窗口，请点击“打开授权页面”重试';
export const ADDRESS_NOT_ALLOWED = '不允许的授权地址';
export const ACCOUNT_NEEDS_DESKTOP = '请在 Desktop 中使用浏览器账号授权。';

export interface OpenerDeps {
  /** The desktop flag. */
  desktop: boolean;
  readAccount(accountId: string): Promise<StartAccount>;
  /** The account browser's start (its own check allows only the platforms' pages). */
  startAccount(input: StartInput): Promise<unknown>;
  /** "open_platform_authorization". */
  openInDefaultBrowser(url: string): Promise<unknown>;
  /** window.open. */
  openWindow(url: string, target: string): Window | null;
}

/** The address as an https URL, or the refusal. */
function httpsAddress(url: string): URL {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    throw new Error(ADDRESS_NOT_ALLOWED);
  }
  if (parsed.protocol !== 'https:') throw new Error(ADDRESS_NOT_ALLOWED);
  return parsed;
}

/**
 * A new tab for `url`: a blank one first (a tab opened with "noopener" cannot
 * be told from a blocked one), its opener cleared, then sent to the address
 * by a no-referrer link inside it, so the platform learns nothing of this page.
 */
function openTab(url: URL, deps: OpenerDeps): void {
  const tab = deps.openWindow('', '_blank');
  if (!tab) throw new Error(POPUP_BLOCKED);
  tab.opener = null;
  try {
    const link = tab.document.createElement('a');
    link.href = url.href;
    link.rel = 'noreferrer';
    (tab.document.body ?? tab.document.documentElement).append(link);
    link.click();
  } catch {
    tab.location.replace(url.href);
  }
}

/** Opens the authorization address `url`, with the browser account `accountId` when one is given. */
export async function openAuthorization(url: string, accountId: string | null, deps: OpenerDeps): Promise<void> {
  if (accountId) {
    if (!deps.desktop) throw new Error(ACCOUNT_NEEDS_DESKTOP);
    const account = await deps.readAccount(accountId);
    await deps.startAccount({ account, options: { authorizationUrl: url } });
    return;
  }
  if (deps.desktop) {
    await deps.openInDefaultBrowser(url);
    return;
  }
  openTab(httpsAddress(url), deps);
}
