// One library media file as a data URL for an upload node, fetched with the
// request's own token and given up as soon as the request is no longer active.
import { request } from '../api/client';
import { pathSegment } from '../api/pathSegment';
import { pageTimers, type Timers } from '../foundation/timers';
import { AGENT_MESSAGES, mediaAccessRefused } from './messages';
import type { MediaAsset } from './toolContext';

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

const EXTENSIONS: Readonly<Record<string, string>> = {
  'image/jpeg': 'jpg',
  'image/png': 'png',
  'image/gif': 'gif',
  'image/webp': 'webp',
  'video/mp4': 'mp4',
  'video/quicktime': 'mov',
  'video/webm': 'webm',
  'application/pdf': 'pdf',
};

const IMAGE_LIMIT = 20 * 1024 * 1024;
const OTHER_LIMIT = 100 * 1024 * 1024;
const CHECK_EVERY_MS = 250;

export interface MediaFetchInput {
  /** The token of the request the file is for. */
  token: string | null;
  active(): Promise<void>;
  timers?: Timers;
}

/** The media type without parameters and the file extension it gives. */
export function mediaExtension(contentType: string | null): { type: string; extension: string } {
  const type = (contentType ?? '').split(';')[0].trim().toLowerCase();
  if (!Object.hasOwn(EXTENSIONS, type)) throw new Error(AGENT_MESSAGES.mediaTypeUnsupported);
  return { type, extension: EXTENSIONS[type] };
}

function readDataUrl(blob: Blob, signal: AbortSignal): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    const cancel = () => reader.abort();
    signal.addEventListener('abort', cancel, { once: true });
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(new Error(AGENT_MESSAGES.mediaReadFailed));
    reader.onabort = () => reject(new Error(AGENT_MESSAGES.mediaReadCancelled));
    reader.onloadend = () => signal.removeEventListener('abort', cancel);
    if (signal.aborted) reject(new Error(AGENT_MESSAGES.mediaReadCancelled));
    else reader.readAsDataURL(blob);
  });
}

/** The body, or null as soon as it grows past `limit` (the rest is not read). */
async function readLimited(response: Response, limit: number): Promise<Blob | null> {
  if (!response.body) {
    const whole = await response.blob();
    return whole.size > limit ? null : whole;
  }
  const reader = response.body.getReader();
  const chunks: Uint8Array[] = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return new Blob(chunks as BlobPart[]);
    size += value.byteLength;
    if (size > limit) {
      await reader.cancel().catch(() => undefined);
      return null;
    }
    chunks.push(value);
  }
}

export async function fetchMediaAsset(mediaId: string, input: MediaFetchInput): Promise<MediaAsset> {
  if (!UUID.test(mediaId)) throw new Error(AGENT_MESSAGES.mediaIdInvalid);
  await input.active();

  const timers = input.timers ?? pageTimers;
  const controller = new AbortController();
  let checking = false;
  const watch = timers.setInterval(() => {
    if (checking || controller.signal.aborted) return;
    checking = true;
    input
      .active()
      .catch((failure: unknown) => controller.abort(failure))
      .finally(() => {
        checking = false;
      });
  }, CHECK_EVERY_MS);
  // A transfer stopped by the check fails with the check's own failure.
  const guarded = async <T>(work: Promise<T>): Promise<T> => {
    try {
      return await work;
    } catch (failure) {
      if (controller.signal.aborted) throw controller.signal.reason;
      throw failure;
    }
  };

  try {
    const { url } = await guarded(
      request<{ url?: unknown }>(`/content-media/${pathSegment(mediaId)}`, {
        token: input.token,
        signal: controller.signal,
        failureText: (status) => mediaAccessRefused(status),
      }),
    );
    await input.active();

    const file = await guarded(fetch(String(url), { credentials: 'omit', signal: controller.signal }));
    if (!file.ok) throw new Error(AGENT_MESSAGES.mediaDownloadFailed);
    const { type, extension } = mediaExtension(file.headers.get('Content-Type'));
    const limit = type.startsWith('image/') ? IMAGE_LIMIT : OTHER_LIMIT;
    const declared = Number(file.headers.get('Content-Length') ?? NaN);
    if (Number.isFinite(declared) && declared > limit) throw new Error(AGENT_MESSAGES.mediaTooLarge);
    const body = await guarded(readLimited(file, limit));
    if (body === null || body.size === 0) throw new Error(AGENT_MESSAGES.mediaEmptyOrTooLarge);
    await input.active();

    const dataUrl = await readDataUrl(new Blob([body], { type }), controller.signal);
    await input.active();
    return { dataUrl, filename: `${mediaId}.${extension}` };
  } finally {
    timers.clearInterval(watch);
  }
}
