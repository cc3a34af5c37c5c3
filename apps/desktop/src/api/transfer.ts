// Transfers to and from addresses outside the service's API: the files whose
// addresses the service hands out (library media, run assets, upload targets)
// and the exit-IP lookups. Every such transfer goes through here: no
// credentials, no referrer, no cache, a size limit that holds while the body
// streams in, and the caller's signal.

/** A download whose answer was not 2xx; the message names the status. */
export class DownloadRefused extends Error {
  readonly status: number;

  constructor(status: number) {
    super(`HTTP ${status}`);
    this.name = 'DownloadRefused';
    this.status = status;
  }
}

/** A body larger than the limit: `declared` when its Content-Length said so before any of it was read. */
export class DownloadTooLarge extends Error {
  readonly declared: boolean;

  constructor(limit: number, declared: boolean) {
    super(`the answer is larger than ${limit} bytes`);
    this.name = 'DownloadTooLarge';
    this.declared = declared;
  }
}

/** An answered download whose body is not read yet. */
export interface OpenDownload {
  headers: Headers;
  /**
   * The body as a blob of the answer's Content-Type. Fails with
   * `DownloadTooLarge` as soon as it is known to exceed `limit` bytes: the
   * rest is not read.
   */
  read(limit: number): Promise<Blob>;
}

async function readLimited(response: Response, limit: number): Promise<Blob> {
  const type = response.headers.get('Content-Type') ?? '';
  const declared = Number(response.headers.get('Content-Length') ?? NaN);
  if (Number.isFinite(declared) && declared > limit) {
    await response.body?.cancel().catch(() => undefined);
    throw new DownloadTooLarge(limit, true);
  }
  if (!response.body) {
    const whole = await response.blob();
    if (whole.size > limit) throw new DownloadTooLarge(limit, false);
    return whole;
  }
  const reader = response.body.getReader();
  const chunks: Uint8Array[] = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return new Blob(chunks as BlobPart[], { type });
    size += value.byteLength;
    if (size > limit) {
      await reader.cancel().catch(() => undefined);
      throw new DownloadTooLarge(limit, false);
    }
    chunks.push(value);
  }
}

/**
 * Asks `address` for its file. Fails with the browser's own error when no
 * answer comes (an abort of `signal` included) and with `DownloadRefused` for
 * an answer that is not 2xx.
 */
export async function openDownload(address: string, signal?: AbortSignal): Promise<OpenDownload> {
  const response = await fetch(address, { credentials: 'omit', referrerPolicy: 'no-referrer', cache: 'no-store', signal });
  if (!response.ok) {
    await response.body?.cancel().catch(() => undefined);
    throw new DownloadRefused(response.status);
  }
  return { headers: response.headers, read: (limit) => readLimited(response, limit) };
}

/** `openDownload` and `read` in one step. */
export async function download(address: string, limit: number, signal?: AbortSignal): Promise<Blob> {
  return (await openDownload(address, signal)).read(limit);
}

/** The failure of a data-URL read that `signal` stopped: an abort error. */
function readCancelled(): DOMException {
  return new DOMException('The read was cancelled.', 'AbortError');
}

/** `blob` as a data URL; fails with an AbortError when `signal` stops it, else with the reader's error. */
export function readDataUrl(blob: Blob, signal?: AbortSignal): Promise<string> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) {
      reject(readCancelled());
      return;
    }
    const reader = new FileReader();
    const cancel = () => reader.abort();
    signal?.addEventListener('abort', cancel, { once: true });
    reader.onload = () => (typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error('no data URL')));
    reader.onerror = () => reject(reader.error ?? new Error('the read failed'));
    reader.onabort = () => reject(readCancelled());
    reader.onloadend = () => signal?.removeEventListener('abort', cancel);
    reader.readAsDataURL(blob);
  });
}

/** Where and how an upload goes, as the service gave it. */
export interface UploadTarget {
  method: string;
  url: string;
  headers?: Record<string, string>;
}

/** How an upload ended without a 2xx answer. */
export type UploadFailure = { kind: 'status'; status: number } | { kind: 'network' } | { kind: 'timeout' } | { kind: 'cancelled' };

export interface UploadOptions {
  onProgress(sent: number, total: number | null): void;
  timeoutMs: number;
  signal?: AbortSignal;
}

/**
 * Sends `body` to `target` with its method and headers unchanged, reporting
 * progress. Resolves with null on a 2xx answer, else with the failure.
 */
export function upload(target: UploadTarget, body: Blob, options: UploadOptions): Promise<UploadFailure | null> {
  return new Promise((resolve) => {
    if (options.signal?.aborted) {
      resolve({ kind: 'cancelled' });
      return;
    }
    const xhr = new XMLHttpRequest();
    const abort = () => xhr.abort();
    const settle = (failure: UploadFailure | null) => {
      options.signal?.removeEventListener('abort', abort);
      resolve(failure);
    };
    xhr.open(target.method, target.url);
    for (const [name, value] of Object.entries(target.headers ?? {})) xhr.setRequestHeader(name, value);
    xhr.timeout = options.timeoutMs;
    xhr.upload.onprogress = (event) => options.onProgress(event.loaded, event.lengthComputable ? event.total : null);
    xhr.onload = () => settle(xhr.status >= 200 && xhr.status < 300 ? null : { kind: 'status', status: xhr.status });
    xhr.onerror = () => settle({ kind: 'network' });
    xhr.ontimeout = () => settle({ kind: 'timeout' });
    xhr.onabort = () => settle({ kind: 'cancelled' });
    options.signal?.addEventListener('abort', abort, { once: true });
    xhr.send(body);
  });
}
