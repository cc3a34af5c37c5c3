// Uploading one file into the media library so that a retry never stores a
// second copy: the caller's media id names the media, a file the service
// already holds (same digest) is not sent again, and a transfer that finished
// but whose completion failed is only completed on the next attempt.
import type { ApiError } from '../api/client';
import { isServiceRefusal } from '../api/keptRequestIds';
import { MEDIA_SIZE_REFUSAL, refusedBySize, type MediaItem } from './mediaItem';
import { mediaApi } from './mediaService';
import { transferFile, uploadCancelled } from './transfer';

interface PendingCompletion {
  mediaId: string;
  uploadId: string;
}

/**
 * The resume memory: per picked file object (held weakly), the transfer that
 * finished but is not yet completed.
 */
export const uploadResumeMemory = new WeakMap<Blob, PendingCompletion>();

function stopIfCancelled(signal?: AbortSignal): void {
  if (signal?.aborted) throw uploadCancelled();
}

/** Runs a step; a failure caused by the cancel signal becomes the cancel error. */
async function step<T>(work: Promise<T>, signal?: AbortSignal): Promise<T> {
  try {
    return await work;
  } catch (error) {
    if (signal?.aborted) throw uploadCancelled();
    throw error;
  }
}

/** The SHA-256 of the whole file, as 64 lower-case hexadecimal digits. */
export async function sha256Hex(file: Blob): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new Uint8Array(await file.arrayBuffer()));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, '0')).join('');
}

async function complete(
  file: Blob,
  pending: PendingCompletion,
  onProgress: (percent: number) => void,
  signal?: AbortSignal,
): Promise<MediaItem> {
  onProgress(100);
  try {
    const media = await step(mediaApi.complete(pending.mediaId, pending.uploadId, signal), signal);
    uploadResumeMemory.delete(file);
    onProgress(100);
    return media;
  } catch (error) {
    // The service says it no longer knows this upload, or never got its
    // bytes: the next attempt starts a new transfer. Any other failure (a
    // proxy's page with the same status too) keeps the pair.
    if (isServiceRefusal(error) && [404, 422].includes((error as ApiError).status)) uploadResumeMemory.delete(file);
    throw error;
  }
}

/**
 * Uploads `file` as the media `mediaId` and resolves with the stored media.
 * `onProgress` gets whole percents (100 once the transfer ended, while the
 * service confirms it). Fails with the text shown to the user, or with an
 * abort error "上传已取消" when `signal` cancels it.
 */
export async function uploadMedia(
  file: File,
  onProgress: (percent: number) => void = () => undefined,
  signal?: AbortSignal,
  mediaId: string = crypto.randomUUID(),
): Promise<MediaItem> {
  stopIfCancelled(signal);
  if (refusedBySize(file)) throw new Error(MEDIA_SIZE_REFUSAL);

  const pending = uploadResumeMemory.get(file);
  if (pending) return complete(file, pending, onProgress, signal);

  const digest = await step(sha256Hex(file), signal);
  stopIfCancelled(signal);
  const started = await step(mediaApi.startUpload({ id: mediaId, name: file.name, size: file.size, digest }, signal), signal);
  if (started?.media?.status === 'ready') {
    onProgress(100);
    return started.media;
  }
  if (!started?.media || !started.transfer || !started.uploadId) throw new Error('上传响应无效，请重试');

  await transferFile(started.transfer, file, onProgress, signal);
  const finished = { mediaId: started.media.id, uploadId: started.uploadId };
  uploadResumeMemory.set(file, finished);
  return complete(file, finished, onProgress, signal);
}
