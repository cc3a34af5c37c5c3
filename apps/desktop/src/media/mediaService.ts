// The media library's service calls.
import { jsonBody, request } from '../api/client';
import { pathSegment as seg } from '../api/pathSegment';
import type { MediaAccess, MediaItem } from './mediaItem';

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
  list: (filter: MediaFilter, signal?: AbortSignal) => request<MediaPage>(mediaListPath(filter), { signal }),
  access: (mediaId: string, signal?: AbortSignal) => request<MediaAccess>(`/content-media/${seg(mediaId)}`, { signal }),
  rename: (mediaId: string, name: string) =>
    request<MediaItem>(`/content-media/${seg(mediaId)}`, { method: 'PATCH', body: jsonBody({ name }) }),
  remove: (mediaId: string) => request<void>(`/content-media/${seg(mediaId)}`, { method: 'DELETE' }),
  startUpload: (body: { id: string; name: string; size: number; digest: string }, signal?: AbortSignal) =>
    request<UploadStart>('/content-media/uploads', { method: 'POST', body: jsonBody(body), signal }),
  complete: (mediaId: string, uploadId: string, signal?: AbortSignal) =>
    request<MediaItem>(`/content-media/${seg(mediaId)}/complete`, {
      method: 'POST',
      body: jsonBody({ uploadId }),
      signal,
    }),
};
