// Invitation tokens and the links that carry them.

const TOKEN = /^[A-Za-z0-9_.-]{32,160}$/;

export function isInvitationToken(text: string): boolean {
  return TOKEN.test(text);
}

function tokenOf(url: URL): string {
  const fromFragment = new URLSearchParams(url.hash.replace(/^#/, '')).get('token');
  const token = fromFragment ?? url.searchParams.get('token') ?? '';
  return isInvitationToken(token) ? token : '';
}

function acceptedLink(url: URL): boolean {
  if (url.username !== '' || url.password !== '') return false;
  if (url.protocol === 'ostrelin:') return url.host === 'invite' && (url.pathname === '' || url.pathname === '/');
  if (url.protocol !== 'https:' && url.protocol !== 'http:') return false;
  return url.pathname.replace(/\/$/, '') === '/invite';
}

/**
 * The invitation token in a pasted text: the text itself when it is a token,
 * else the "token" of an invitation link (fragment first, then query). Empty
 * when there is none.
 */
export function parseInvitationToken(text: string): string {
  const trimmed = text.trim();
  if (isInvitationToken(trimmed)) return trimmed;
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    return '';
  }
  return acceptedLink(url) ? tokenOf(url) : '';
}
