// Which clicks on links leave the program: in the desktop, web links that go to
// another origin or ask for a new window open in the system browser instead of
// a webview window.

export const LINK_OPEN_FALLBACK = '无法打开链接，请检查系统默认浏览器后重试';

function isLinkClick(event: MouseEvent): boolean {
  if (event.defaultPrevented) return false;
  if (event.type === 'click') return event.button === 0;
  if (event.type === 'auxclick') return event.button === 1;
  return false;
}

function nearestLink(event: MouseEvent): HTMLAnchorElement | HTMLAreaElement | null {
  for (const node of event.composedPath()) {
    if (node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) return node;
  }
  return null;
}

/**
 * The absolute address to hand to the system browser for this click, or null
 * when the page keeps the click (not a link click, a download link, an address
 * that does not parse, not http(s), or same origin without "_blank").
 */
export function externalLinkAddress(event: MouseEvent, pageOrigin: string, baseUrl: string): string | null {
  if (!isLinkClick(event)) return null;
  const link = nearestLink(event);
  if (!link || link.hasAttribute('download')) return null;
  const href = link.getAttribute('href');
  if (href === null) return null;
  let url: URL;
  try {
    url = new URL(href, baseUrl);
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  const newWindow = link.target.toLowerCase() === '_blank';
  if (url.origin === pageOrigin && !newWindow) return null;
  return url.href;
}

/** The text shown when opening failed: a text rejection as is, anything else the fallback. */
export function linkFailureText(rejection: unknown): string {
  return typeof rejection === 'string' ? rejection : LINK_OPEN_FALLBACK;
}
