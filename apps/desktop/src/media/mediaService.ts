// The media library's service calls.
import { jsonBody, request } from '../api/client';
import { pathSegment as seg } from '../api/pathSegment';
import { listOf, number, optionalText, readWith, record, z } from '../api/read';
import { readMediaAccess } from '../api/records/mediaAccessRecord';
import { writeRequest } from '../api/unknownOutcome';
import { mediaItemSchema, type MediaAccess, type MediaItem } from './mediaItem';

const mediaPageSchema = record({ items: listOf(mediaItemSchema), total: number(0) });
const readMediaItem = (answer: unknown): MediaItem => readWith(mediaItemSchema, answer, '素材');

/** An upload's start: the media record and where its bytes go; what is missing or unreadable is left out. */
const uploadStartSchema = record({
  media: mediaItemSchema.optional().catch(undefined),
  transfer: record({ method: z.string(), url: z.string(), headers: z.record(z.string(), z.string()).optional().catch(undefined) })
    .optional()
    .catch(undefined),
  uploadId: optionalText(),
}).catch({});

export const MEDIA_PAGE_SIZE = 24;

export interface MediaFilter {
  search: string;
  kind: '' | 'image' | 'video' | 'document';
  source: '' | 'manual_upload' | 'ai_generation';
  offset: number;
}

export interface MediaPage {
  items: MediaItem[];
  total: number;
}

export interface UploadTransfer {
  method: string;
  url: string;
  headers?: Record<string, string>;
}

export interface UploadStart {
  media?: MediaItem;
  transfer?: UploadTransfer;
  uploadId?: string;
}

export function mediaListPath(filter: MediaFilter): string {
  const query = new URLSearchParams({
    search: filter.search,
    kind: filter.kind,
    source: filter.source,
    offset: String(filter.offset),
    limit: String(MEDIA_PAGE_SIZE),
  });
  return `/content-media?${query}`;
}

export const mediaApi = {
  list: async (filter: MediaFilter, signal?: AbortSignal): Promise<MediaPage> =>
    readWith(mediaPageSchema.catch({ items: [], total: 0 }), await request(mediaListPath(filter), { signal }), '素材列表'),
  access: async (mediaId: string, signal?: AbortSignal): Promise<MediaAccess> =>
    readMediaAccess(await request(`/content-media/${seg(mediaId)}`, { signal })),
  rename: async (mediaId: string, name: string) =>
    readMediaItem(await writeRequest(`/content-media/${seg(mediaId)}`, { method: 'PATCH', body: jsonBody({ name }) })),
  remove: async (mediaId: string): Promise<void> => void (await writeRequest(`/content-media/${seg(mediaId)}`, { method: 'DELETE' })),
  startUpload: async (body: { id: string; name: string; size: number; digest: string }, signal?: AbortSignal): Promise<UploadStart> =>
    uploadStartSchema.parse(await request('/content-media/uploads', { method: 'POST', body: jsonBody(body), signal })),
  complete: async (mediaId: string, uploadId: string, signal?: AbortSignal) =>
    readMediaItem(
      await request(`/content-media/${seg(mediaId)}/complete`, {
        method: 'POST',
        body: jsonBody({ uploadId }),
        signal,
      }),
    ),
};
