/**
 * Any failure as the text shown for it: an error's message, a text as it is,
 * the "message" of any other object (a shell command error, for example),
 * else a fixed fallback.
 */
export function errorMessage(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (typeof failure === 'string') return failure;
  if (typeof failure === 'object' && failure !== null && 'message' in failure) {
    return String((failure as { message: unknown }).message);
  }
  return '操作失败，请重试';
}
