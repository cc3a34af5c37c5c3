// The content record as the service returns it, and how a content reads.
import { id, listOf, number, record, text, textOrNull, texts } from '../api/read';
import { mediaItemSchema, type MediaItem } from '../media';

export interface AiSource {
  generationId: string;
  fields: string[];
}

export interface ContentItem {
  id: string;
  name: string;
  title: string;
  body: string;
  link: string;
  tags: string[];
  hashtags: string[];
  mediaIds: string[];
  coverId: string;
  media: MediaItem[];
  aiSources?: AiSource[];
  revision: number;
  archivedAt: string | null;
  creatorName: string;
  updaterName: string;
  createdAt: string;
  updatedAt: string;
}

/** A content as the service answers it, read with its defaults; a record without an id is no record. */
export const contentSchema = record({
  id: id(),
  name: text(),
  title: text(),
  body: text(),
  link: text(),
  tags: texts(),
  hashtags: texts(),
  mediaIds: texts(),
  coverId: text(),
  media: listOf(mediaItemSchema),
  // Kept as the service wrote them (the AI panel reads its own members).
  aiSources: listOf(record({})).optional(),
  revision: number(0),
  archivedAt: textOrNull(),
  creatorName: text(),
  updaterName: text(),
  createdAt: text(),
  updatedAt: text(),
});

export const MAX_ATTACHMENTS = 40;
export const BODY_LIMIT = 50_000;

/** The name a content is shown by: its name, title, the start of its body, or "未命名内容". */
export function contentDisplayName(content: Pick<ContentItem, 'name' | 'title' | 'body'>): string {
  if (content.name) return content.name;
  if (content.title) return content.title;
  const body = content.body.trim();
  return body ? [...body].slice(0, 60).join('') : '未命名内容';
}

/** The excerpt on a card: the start of the body, else the title, else "暂无正文". */
export function contentExcerpt(content: Pick<ContentItem, 'title' | 'body'>): string {
  const body = content.body.trim();
  if (body) return [...body].slice(0, 130).join('');
  return content.title || '暂无正文';
}

/** The attachment a card shows: the cover, else the first attachment. */
export function previewMedia(content: Pick<ContentItem, 'coverId' | 'media' | 'mediaIds'>): MediaItem | null {
  const byId = new Map(content.media.map((media) => [media.id, media]));
  if (content.coverId && byId.has(content.coverId)) return byId.get(content.coverId) ?? null;
  for (const id of content.mediaIds) {
    const media = byId.get(id);
    if (media) return media;
  }
  return content.media[0] ?? null;
}

/** The size of an attachment: from 1 MiB megabytes with one decimal, below it whole kilobytes taken upwards. */
export function attachmentSizeText(bytes: number): string {
  const MiB = 1024 * 1024;
  if (bytes >= MiB) return `${(bytes / MiB).toFixed(1)} MB`;
  return `${Math.ceil(bytes / 1024)} KB`;
}

/** The number of characters the body counter shows: Unicode code points. */
export function codePointCount(text: string): number {
  let count = 0;
  for (const _ of text) count++;
  return count;
}
