// The media library's record and the rules every upload shares.

/** One file of the organisation's media library, as the service returns it. */
import { id, number, numberOrNull, optionalText, record, text } from '../api/read';

export interface MediaItem {
  id: string;
  kind: 'image' | 'video' | 'document' | string;
  name: string;
  size: number;
  mimeType: string;
  status?: string;
  sourceType?: 'manual_upload' | 'ai_generation' | string;
  width?: number | null;
  height?: number | null;
  createdAt?: string;
}

/** A media record as the service answers it, read with its defaults; a record without an id is no record. */
export const mediaItemSchema = record({
  id: id(),
  kind: text('document'),
  name: text(),
  size: number(0),
  mimeType: text(),
  status: optionalText(),
  sourceType: optionalText(),
  width: numberOrNull().optional(),
  height: numberOrNull().optional(),
  createdAt: optionalText(),
});

export type { MediaAccess } from '../api/records/mediaAccessRecord';

/** The file types the library takes. */
export const ACCEPTED_MEDIA_TYPES = [
  'image/jpeg',
  'image/png',
  'image/gif',
  'image/webp',
  'video/mp4',
  'video/quicktime',
  'video/webm',
  'application/pdf',
] as const;

export const MAX_IMAGE_BYTES = 20 * 1024 * 1024;
export const MAX_MEDIA_BYTES = 100 * 1024 * 1024;

export const MEDIA_SIZE_REFUSAL = '文件不能为空；图片不超过 20 MB，视频和 PDF 不超过 100 MB';

/** True for a file the library refuses by size: empty, over 100 MiB, or an image over 20 MiB. */
export function refusedBySize(file: { size: number; type: string }): boolean {
  if (file.size <= 0 || file.size > MAX_MEDIA_BYTES) return true;
  return file.type.startsWith('image/') && file.size > MAX_IMAGE_BYTES;
}

/** An address from the service that may be shown or fetched: http and https only. */
export function webAddress(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  try {
    const url = new URL(value);
    return url.protocol === 'https:' || url.protocol === 'http:' ? url.href : null;
  } catch {
    return null;
  }
}

/** Only PNG, JPEG and WebP images of at most 10 MiB can be edited in the image studio. */
export const EDITABLE_IMAGE_TYPES = ['image/png', 'image/jpeg', 'image/webp'];
export const EDITABLE_IMAGE_BYTES = 10 * 1024 * 1024;

export function editableImage(media: Pick<MediaItem, 'mimeType' | 'size'>): boolean {
  return EDITABLE_IMAGE_TYPES.includes(media.mimeType) && media.size <= EDITABLE_IMAGE_BYTES;
}
