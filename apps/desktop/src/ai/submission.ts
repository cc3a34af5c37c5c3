// The text of a failed AI call. Whether a failed submission ends its request
// is the shared rule of kept requests (`isServiceRefusal`): only the service's
// own refusal does.
import { failureText } from '../foundation/failureText';

export const FAILURE_FALLBACK = '操作失败，请重试';

/** The text a failed service call shows: its message, else "操作失败，请重试". */
export function aiFailureText(error: unknown): string {
  return failureText(error, FAILURE_FALLBACK);
}
