// The public pages ask the service without the client: no stored token, no
// cookies, no referrer, and a 20 s limit.
import { API_BASE_URL } from '../foundation/config';
import { timeoutSignal } from '../foundation/timeout';

// A failure's message is the service's "message", or empty (no answer, no
// text in it) so that each page shows its own fallback, never the browser's
// English error text.
export async function plainPost<T>(path: string, body: unknown): Promise<T> {
  let response: Response;
  try {
    response = await fetch(`${API_BASE_URL}${path}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
      credentials: 'omit',
      referrerPolicy: 'no-referrer',
      signal: timeoutSignal(20_000),
    });
  } catch {
    throw new Error('');
  }
  const answer: unknown = await response.json().catch(() => ({}));
  if (!response.ok) {
    const message = (answer as { message?: unknown } | null)?.message;
    throw new Error(typeof message === 'string' ? message : '');
  }
  return answer as T;
}
