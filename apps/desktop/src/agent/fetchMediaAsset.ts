// One library media file as a data URL for an upload node, fetched with the
// request's own token and given up as soon as the request is no longer active.
import { request } from '../api/client';
import { pathSegment } from '../api/pathSegment';
import { readMediaAccess } from '../api/records/mediaAccessRecord';
import { DownloadRefused, DownloadTooLarge, openDownload, readDataUrl, type OpenDownload } from '../api/transfer';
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

/** The file as a data URL, failing with the agent's own texts. */
async function readAsDataUrl(blob: Blob, signal: AbortSignal): Promise<string> {
  try {
    return await readDataUrl(blob, signal);
  } catch (failure) {
    const cancelled = failure instanceof DOMException && failure.name === 'AbortError';
    throw new Error(cancelled ? AGENT_MESSAGES.mediaReadCancelled : AGENT_MESSAGES.mediaReadFailed, { cause: failure });
  }
}

/** The file's body within `limit`, failing with the agent's own texts. */
async function readBody(file: OpenDownload, limit: number): Promise<Blob> {
  let body: Blob;
  try {
    body = await file.read(limit);
  } catch (failure) {
    if (!(failure instanceof DownloadTooLarge)) throw failure;
    throw new Error(failure.declared ? AGENT_MESSAGES.mediaTooLarge : AGENT_MESSAGES.mediaEmptyOrTooLarge, { cause: failure });
  }
  if (body.size === 0) throw new Error(AGENT_MESSAGES.mediaEmptyOrTooLarge);
  return body;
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
    const { url } = readMediaAccess(
      await guarded(
        request(`/content-media/${pathSegment(mediaId)}`, {
          token: input.token,
          signal: controller.signal,
          failureText: (status) => mediaAccessRefused(status),
        }),
      ),
    );
    await input.active();

    const file = await guarded(
      openDownload(String(url), controller.signal).catch((failure: unknown) => {
        if (failure instanceof DownloadRefused) throw new Error(AGENT_MESSAGES.mediaDownloadFailed);
        throw failure;
      }),
    );
    const { type, extension } = mediaExtension(file.headers.get('Content-Type'));
    const body = await guarded(readBody(file, type.startsWith('image/') ? IMAGE_LIMIT : OTHER_LIMIT));
    await input.active();

    const dataUrl = await readAsDataUrl(new Blob([body], { type }), controller.signal);
    await input.active();
    return { dataUrl, filename: `${mediaId}.${extension}` };
  } finally {
    timers.clearInterval(watch);
  }
}
