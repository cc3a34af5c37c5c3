// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';

import { ACCOUNT_NEEDS_DESKTOP, ADDRESS_NOT_ALLOWED, openAuthorization, POPUP_BLOCKED, type OpenerDeps } from './authorizationOpener';

const PAGE = 'https://www.tiktok.com/v2/auth/authorize/?client_key=k&state=s1';

/** A blank tab as the browser hands it back: its opener, and the link clicked inside it. */
function blankTab() {
  const tab = { opener: {} as unknown, clicked: null as null | { href: string; rel: string }, replaced: null as string | null };
  const document = {
    body: { append: () => undefined },
    createElement: () => {
      const link = { href: '', rel: '', click: () => (tab.clicked = { href: link.href, rel: link.rel }) };
      return link;
    },
  };
  return Object.assign(tab, { document, location: { replace: (url: string) => (tab.replaced = url) } });
}

function deps(change: Partial<OpenerDeps> = {}) {
  return {
    desktop: false,
    readAccount: vi.fn(async (id: string) => ({ id, platform: 'TikTok' }) as never),
    startAccount: vi.fn(async () => undefined),
    openInDefaultBrowser: vi.fn(async () => null),
    openWindow: vi.fn(() => null as Window | null),
    ...change,
  };
}

describe('opening an authorization page', () => {
  it('with an account in the desktop: reads the account and starts it with the address', async () => {
    const given = deps({ desktop: true });
    await openAuthorization(PAGE, 'acc-1', given);
    expect(given.readAccount).toHaveBeenCalledWith('acc-1');
    expect(given.startAccount).toHaveBeenCalledWith({ account: { id: 'acc-1', platform: 'TikTok' }, options: { authorizationUrl: PAGE } });
    expect(given.openInDefaultBrowser).not.toHaveBeenCalled();
  });

  it('with an account on the web: refused before any request', async () => {
    const given = deps();
    await expect(openAuthorization(PAGE, 'acc-1', given)).rejects.toThrow(ACCOUNT_NEEDS_DESKTOP);
    expect(given.readAccount).not.toHaveBeenCalled();
  });

  it("without an account in the desktop: the shell's command gets the address as given", async () => {
    const given = deps({ desktop: true });
    await openAuthorization('http://www.tiktok.com/x', null, given);
    expect(given.openInDefaultBrowser).toHaveBeenCalledWith('http://www.tiktok.com/x');
    expect(given.openWindow).not.toHaveBeenCalled();
  });

  it('on the web: a blank tab, its opener cleared, then a no-referrer link to the address', async () => {
    const tab = blankTab();
    const given = deps({ openWindow: vi.fn(() => tab as unknown as Window) });
    await openAuthorization(PAGE, null, given);
    expect(given.openWindow).toHaveBeenCalledWith('', '_blank');
    expect(tab.opener).toBeNull();
    expect(tab.clicked).toEqual({ href: PAGE, rel: 'noreferrer' });
  });

  it('on the web: a blocked tab fails with the retry hint', async () => {
    await expect(openAuthorization(PAGE, null, deps())).rejects.toThrow(POPUP_BLOCKED);
  });

  it.each(['http://www.tiktok.com/v2/auth/authorize/', 'javascript:alert(1)', 'data:text/html,x', 'not a url'])(
    'on the web: %s opens nothing',
    async (url) => {
      const given = deps();
      await expect(openAuthorization(url, null, given)).rejects.toThrow(ADDRESS_NOT_ALLOWED);
      expect(given.openWindow).not.toHaveBeenCalled();
    },
  );
});
