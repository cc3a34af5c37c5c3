// How a failure reads on the page.

/**
 * The failure's own text: an error's message, a text as it is, the "message"
 * of any other object (a rejected desktop command, for example); else empty.
 */
export function failureMessage(failure: unknown): string {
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
 * request that got no answer fails with the browser's own network error, whose
 * (English) text says nothing to the user: the fallback stands in for it.
 */
export function failureText(error: unknown, fallback: string): string {
  if (error instanceof TypeError) return fallback;
  return failureMessage(error) || fallback;
}
