// How the public pages ask the service: anonymously (no stored token, no
// cookies, no referrer) with a 20 s limit. A failure's message is the
// service's "message", or empty so that each page shows its own fallback.
import type { RequestOptions } from '../api/client';

export const PUBLIC_REQUEST: RequestOptions = {
  anonymous: true,
  timeoutMs: 20_000,
  failureText: (_status, serviceMessage) => serviceMessage ?? '',
};
