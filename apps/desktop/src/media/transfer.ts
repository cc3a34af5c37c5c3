// The transfer of an upload: the file itself, sent straight to the address
// the service gave (not through the service client), with progress.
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
export function transferFile(
  transfer: UploadTransfer,
  file: Blob,
  onProgress: (percent: number) => void,
  signal?: AbortSignal,
): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) {
      reject(uploadCancelled());
      return;
    }
    const xhr = new XMLHttpRequest();
    const abort = () => xhr.abort();
    const settle = (failure?: Error) => {
      signal?.removeEventListener('abort', abort);
      if (failure) reject(failure);
      else resolve();
    };
    xhr.open(transfer.method, transfer.url);
    for (const [name, value] of Object.entries(transfer.headers ?? {})) xhr.setRequestHeader(name, value);
    xhr.timeout = TRANSFER_TIME_LIMIT_MS;
    xhr.upload.onprogress = (event) => onProgress(transferPercent(event.loaded, event.lengthComputable ? event.total : file.size));
    xhr.onload = () => settle(xhr.status >= 200 && xhr.status < 300 ? undefined : statusFailure(xhr.status));
    xhr.onerror = () => settle(new Error('网络异常，上传失败，请重试'));
    xhr.ontimeout = () => settle(new Error('上传超时，请重试'));
    xhr.onabort = () => settle(uploadCancelled());
    signal?.addEventListener('abort', abort, { once: true });
    xhr.send(file);
  });
}
