// How a failure reads on the page.

/**
 * The text a failure shows: its message, else the operation's fallback. A
 * request that got no answer fails with the browser's own network error, whose
 * (English) text says nothing to the user: the fallback stands in for it.
 */
export function failureText(error: unknown, fallback: string): string {
  if (error instanceof TypeError) return fallback;
  return error instanceof Error && error.message ? error.message : fallback;
}
