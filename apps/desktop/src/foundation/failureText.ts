// How a failure reads on the page.

/**
 * Whether a failure is the browser's own, whose (English) text says nothing
 * to the user: a request that got no answer ("Failed to fetch", "Load
 * failed"), an abort or a time limit, a body that is not JSON.
 */
function isBrowserFailure(failure: unknown): boolean {
  if (failure instanceof TypeError || failure instanceof SyntaxError) return true;
  return typeof DOMException !== 'undefined' && failure instanceof DOMException;
}

/**
 * The failure's own text: an error's message, a text as it is, the "message"
 * of any other object (a rejected desktop command, for example); empty for
 * the browser's own failures and anything else.
 */
export function failureMessage(failure: unknown): string {
  if (isBrowserFailure(failure)) return '';
  if (failure instanceof Error) return failure.message;
  if (typeof failure === 'string') return failure;
  if (typeof failure === 'object' && failure !== null && 'message' in failure) {
    const { message } = failure as { message: unknown };
    return message === undefined || message === null ? '' : String(message);
  }
  return '';
}

/**
 * The text a failure shows: its own text, else the operation's fallback. A
 * request that got no answer fails with the browser's own network error: the
 * fallback stands in for it.
 */
export function failureText(error: unknown, fallback: string): string {
  return failureMessage(error) || fallback;
}
