// Invitations that arrive by address: "?invitation=" on the web, "ostrelin://invite"
// links handed to the desktop program (at launch or while it runs).
import { isDesktop, subscribe } from '../foundation/desktop';
import { handledInvitation, offerInvitation } from './store';
import { parseInvitationToken } from './token';

const INVITE_LINK = 'ostrelin://invite';

function offerLinks(urls: unknown): void {
  if (!Array.isArray(urls)) return;
  for (const url of urls) if (typeof url === 'string' && url.startsWith(INVITE_LINK)) offerInvitation(url);
}

/** On the web: offers "?invitation=" and removes it from the address without a reload. */
export function takeInvitationFromAddress(): void {
  const url = new URL(window.location.href);
  const value = url.searchParams.get('invitation');
  if (value === null) return;
  offerInvitation(value);
  url.searchParams.delete('invitation');
  window.history.replaceState(window.history.state, '', url.href);
}

/** In the desktop: new links first, then the launch links minus the one already handled. Returns the unsubscribe. */
export function listenForInvitationLinks(): () => void {
  if (!isDesktop()) return () => undefined;
  return subscribe(async () => {
    const deepLink = await import('../foundation/deepLink');
    const stop = await deepLink.onOpenUrl(offerLinks);
    try {
      const launch = (await deepLink.getCurrentLinks()) ?? [];
      const handled = handledInvitation();
      offerLinks(launch.filter((url) => !handled || parseInvitationToken(url) !== handled));
    } catch {
      // The launch links are a convenience; the user can still paste the link.
    }
    return stop;
  });
}
