import { failureMessage } from './failureText';

/** Any failure as the text shown for it: its own text, else a fixed fallback. */
export function errorMessage(failure: unknown): string {
  return failureMessage(failure) || '操作失败，请重试';
}
