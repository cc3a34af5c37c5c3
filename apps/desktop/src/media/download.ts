// Saving a media file where the user chooses: in the desktop the shell's save
// dialog reserves a destination for one blob address; in a browser the
// save-file picker when it has one, else an ordinary download.
import { download, DownloadRefused, DownloadTooLarge } from '../api/transfer';
import { invoke, isDesktop } from '../foundation/desktop';
import { pageTimers } from '../foundation/timers';
import { MAX_MEDIA_BYTES, webAddress, type MediaItem } from './mediaItem';
import { mediaApi } from './mediaService';

export const DOWNLOAD_FALLBACK = '下载失败，请重试';
const OBJECT_URL_LIFETIME_MS = 60_000;

interface SaveFileHandle {
  createWritable(): Promise<{ write(data: Blob): Promise<void>; close(): Promise<void>; abort(): Promise<void> }>;
}

type SavePicker = (options: { suggestedName: string }) => Promise<SaveFileHandle>;

function savePicker(): SavePicker | null {
  const picker = (window as unknown as { showSaveFilePicker?: SavePicker }).showSaveFilePicker;
  return typeof picker === 'function' ? picker.bind(window) : null;
}

export function isAbort(error: unknown): boolean {
  return error instanceof DOMException && error.name === 'AbortError';
}

/** The file's bytes: its access addresses, then the download address (at most the library's largest file). */
async function fetchMediaFile(media: MediaItem, signal: AbortSignal): Promise<Blob> {
  const access = await mediaApi.access(media.id, signal);
  const address = webAddress(access.downloadUrl);
  if (!address) throw new Error(DOWNLOAD_FALLBACK);
  try {
    return await download(address, MAX_MEDIA_BYTES, signal);
  } catch (failure) {
    if (failure instanceof DownloadRefused) throw new Error(`下载失败（${failure.status}），请重试`, { cause: failure });
    if (failure instanceof DownloadTooLarge) throw new Error(DOWNLOAD_FALLBACK, { cause: failure });
    throw failure;
  }
}

function startDownload(blobUrl: string, name: string): void {
  const link = document.createElement('a');
  link.href = blobUrl;
  link.download = name;
  link.rel = 'noopener';
  link.style.display = 'none';
  document.body.append(link);
  link.click();
  link.remove();
  pageTimers.setTimeout(() => URL.revokeObjectURL(blobUrl), OBJECT_URL_LIFETIME_MS);
}

async function downloadInDesktop(media: MediaItem, signal: AbortSignal): Promise<void> {
  const token = await invoke('choose_download_destination', { name: media.name });
  if (token === null) return;
  let started = false;
  try {
    const blob = await fetchMediaFile(media, signal);
    const blobUrl = URL.createObjectURL(blob);
    try {
      await invoke('register_download_destination', { token, blobUrl });
    } catch (error) {
      URL.revokeObjectURL(blobUrl);
      throw error;
    }
    started = true;
    startDownload(blobUrl, media.name);
  } finally {
    if (!started) void invoke('release_download_destination', { token }).catch(() => undefined);
  }
}

async function downloadInBrowser(media: MediaItem, signal: AbortSignal): Promise<void> {
  const picker = savePicker();
  if (!picker) {
    const blob = await fetchMediaFile(media, signal);
    startDownload(URL.createObjectURL(blob), media.name);
    return;
  }
  const handle = await picker({ suggestedName: media.name });
  const blob = await fetchMediaFile(media, signal);
  const writable = await handle.createWritable();
  try {
    await writable.write(blob);
    await writable.close();
  } catch (error) {
    await writable.abort().catch(() => undefined);
    throw error;
  }
}

/**
 * Saves one media file. Resolves quietly when the user cancels the save
 * dialog or `signal` cancels the download; fails with the text to show.
 */
export async function downloadMedia(media: MediaItem, signal: AbortSignal): Promise<void> {
  try {
    if (isDesktop()) await downloadInDesktop(media, signal);
    else await downloadInBrowser(media, signal);
  } catch (error) {
    if (isAbort(error) || signal.aborted) return;
    throw error;
  }
}
