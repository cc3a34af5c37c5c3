// The transfer of an upload: the file itself, sent straight to the address
// the service gave (not through the service client), with progress.
import { upload } from '../api/transfer';
import type { UploadTransfer } from './mediaService';

export const TRANSFER_TIME_LIMIT_MS = 600_000;

/** The failure of a cancelled upload: an abort error. */
export function uploadCancelled(): DOMException {
  return new DOMException('上传已取消', 'AbortError');
}

/** Progress of a running transfer: sent / total in whole percent, never 100 before it ends. */
export function transferPercent(sent: number, total: number): number {
  if (total <= 0) return 0;
  return Math.min(99, Math.round((sent / total) * 100));
}

function statusFailure(status: number): Error {
  if (status === 403) return new Error('上传地址已过期或无效，请重试');
  return new Error(`素材上传失败（${status}），请重试`);
}

/**
 * Sends `file` with the transfer's method, address and headers, unchanged.
 * Resolves on a 2xx answer; fails with the text of the status, of a network
 * failure, of the time limit, or with the cancel error.
 */
export async function transferFile(
  transfer: UploadTransfer,
  file: Blob,
  onProgress: (percent: number) => void,
  signal?: AbortSignal,
): Promise<void> {
  const failure = await upload(transfer, file, {
    onProgress: (sent, total) => onProgress(transferPercent(sent, total ?? file.size)),
    timeoutMs: TRANSFER_TIME_LIMIT_MS,
    signal,
  });
  if (failure === null) return;
  if (failure.kind === 'status') throw statusFailure(failure.status);
  if (failure.kind === 'network') throw new Error('网络异常，上传失败，请重试');
  if (failure.kind === 'timeout') throw new Error('上传超时，请重试');
  throw uploadCancelled();
}
