// Copying to the clipboard from a click. WebKitGTK refuses a clipboard write
// that starts after an awaited request has left the click behind, so a text
// that is still being fetched is handed to the clipboard as a pending item
// within the click itself.
import { ApiError } from '../../api/client';

export const COPY_FAILED = '复制失败，请重试';

/** Copies `text` (or the text it resolves to); call it from the click handler, before any await. */
export async function copyToClipboard(text: string | Promise<string>): Promise<void> {
  const clipboard = navigator.clipboard;
  if (!clipboard) throw new Error(COPY_FAILED);
  if (typeof text === 'string') return clipboard.writeText(text);
  if (typeof ClipboardItem === 'undefined' || typeof clipboard.write !== 'function') {
    return clipboard.writeText(await text);
  }
  // The fetch's own failure, not the clipboard's report of it, is what the caller shows.
  let fetchFailure: unknown = null;
  const blob = text.then(
    (value) => new Blob([value], { type: 'text/plain' }),
    (error: unknown) => {
      fetchFailure = error;
      throw error;
    },
  );
  try {
    await clipboard.write([new ClipboardItem({ 'text/plain': blob })]);
  } catch (error) {
    throw fetchFailure ?? error;
  }
}

/** The text shown when a copy fails: a service failure's message, else the fixed text. */
export function copyFailureText(error: unknown): string {
  return error instanceof ApiError && error.message ? error.message : COPY_FAILED;
}
