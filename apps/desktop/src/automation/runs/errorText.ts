// How a failure of the automation pages reads.
import { failureText } from '../../foundation/failureText';

/** The failure's own text (a rejected desktop command's too), else `fallback`. */
export function automationErrorText(error: unknown, fallback = '操作失败，请重试'): string {
  return failureText(error, fallback);
}
