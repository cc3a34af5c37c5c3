// How a failure of the automation pages reads.
import { failureText } from '../../foundation/failureText';

/**
 * The failure's message. A rejected desktop command is no Error but carries
 * a "message"; that message is shown too. Anything else shows `fallback`.
 */
export function automationErrorText(error: unknown, fallback = '操作失败，请重试'): string {
  if (!(error instanceof Error) && typeof error === 'object' && error !== null) {
    const message = (error as { message?: unknown }).message;
    if (typeof message === 'string' && message) return message;
  }
  return failureText(error, fallback);
}
