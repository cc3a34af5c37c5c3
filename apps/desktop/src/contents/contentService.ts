// The content service calls (the content pages and the agent executor use
// them) and the query keys other areas mark stale.
import { jsonBody, request } from '../api/client';
import { pathSegment as seg } from '../api/pathSegment';
import { writeRequest } from '../api/unknownOutcome';
import { listOf, number, numberOrNull, optionalText, readWith, record, text, textOrNull, texts, withId, z } from '../api/read';
import { mediaApi, webAddress, type MediaItem } from '../media';
import type { ContentDocument } from './contentDocument';
import { contentSchema, type ContentItem } from './contentItem';

const contentPageSchema = record({ items: listOf(contentSchema), total: number(0) }).catch({ items: [], total: 0 });
/** A content answer read with its defaults (one without an id keeps `id`, when given). */
const readContent = (answer: unknown, id?: string): ContentItem =>
  readWith(contentSchema, id === undefined ? answer : withId(id, answer), '内容') as ContentItem;

export const CONTENT_PAGE_SIZE = 24;

export interface ContentFilter {
  search: string;
  kind: '' | 'text' | 'image' | 'video' | 'document';
  tag: string;
  author: string;
  archived: boolean;
  offset: number;
}

export const INITIAL_CONTENT_FILTER: ContentFilter = { search: '', kind: '', tag: '', author: '', archived: false, offset: 0 };

export interface ContentPage {
  items: ContentItem[];
  total: number;
}

export interface ContentFilters {
  tags: string[];
  authors: Array<{ id: string; name: string }>;
}

export const contentQueryKeys = {
  all: ['contents'] as const,
  list: (filter: ContentFilter) => ['contents', filter] as const,
  one: (contentId: string) => ['content', contentId] as const,
  filters: ['content-filters'] as const,
  statistics: (contentId: string) => ['content-statistics', contentId] as const,
};

export function contentListPath(filter: ContentFilter): string {
  const query = new URLSearchParams({
    search: filter.search,
    kind: filter.kind,
    tag: filter.tag,
    author: filter.author,
    archived: String(filter.archived),
    offset: String(filter.offset),
    limit: String(CONTENT_PAGE_SIZE),
  });
  return `/contents?${query}`;
}

export async function listContents(filter: ContentFilter, signal?: AbortSignal): Promise<ContentPage> {
  return readWith(contentPageSchema, await request(contentListPath(filter), { signal }), '内容列表') as ContentPage;
}

export async function getContent(contentId: string, signal?: AbortSignal): Promise<ContentItem> {
  return readContent(await request(`/contents/${seg(contentId)}`, { signal }), contentId);
}

const filtersAnswer = record({
  tags: texts(),
  authors: listOf(record({ id: z.string(), name: text() })),
}).catch({ tags: [], authors: [] });

/** The tags and authors the list can be filtered by; members of another shape are left out. */
export function readContentFilters(answer: unknown): ContentFilters {
  const { tags, authors } = filtersAnswer.parse(answer);
  return { tags, authors: authors.map(({ id, name }) => ({ id, name })) };
}

export async function contentFilters(signal?: AbortSignal): Promise<ContentFilters> {
  return readContentFilters(await request('/contents/filters', { signal }));
}

/** Creates (without `current`) or updates a content; "expectedRevision" is 0 for a new one. */
export async function saveContent(
  document: ContentDocument,
  current: ContentItem | null,
  aiSessionId?: string | null,
): Promise<ContentItem> {
  const body: Record<string, unknown> = { ...document };
  if (aiSessionId) body.aiSessionId = aiSessionId;
  body.expectedRevision = current ? current.revision : 0;
  return current
    ? readContent(await writeRequest(`/contents/${seg(current.id)}`, { method: 'PATCH', body: jsonBody(body) }), current.id)
    : readContent(await writeRequest('/contents', { method: 'POST', body: jsonBody(body) }));
}

export async function copyContent(contentId: string): Promise<ContentItem> {
  return readContent(await writeRequest(`/contents/${seg(contentId)}/copy`, { method: 'POST' }));
}

/** Restores an archived content, archives any other. */
export async function archiveContent(content: Pick<ContentItem, 'id' | 'archivedAt' | 'revision'>): Promise<ContentItem> {
  const action = content.archivedAt ? 'restore' : 'archive';
  const answer = await writeRequest(`/contents/${seg(content.id)}/${action}`, {
    method: 'POST',
    body: jsonBody({ expectedRevision: content.revision }),
  });
  return readContent(answer, content.id);
}

export function mediaAccess(media: Pick<MediaItem, 'id'>, signal?: AbortSignal) {
  return mediaApi.access(media.id, signal);
}

/** The address for showing a media file; fails when the service gives no http(s) address. */
export async function loadMediaURL(media: Pick<MediaItem, 'id'>, signal?: AbortSignal): Promise<string> {
  const access = await mediaAccess(media, signal);
  const url = webAddress(access.url);
  if (!url) throw new Error('素材地址无效');
  return url;
}

export async function contentStatistics(contentId: string, signal?: AbortSignal): Promise<ContentStatistics> {
  return readWith(statisticsSchema, await request(`/contents/${seg(contentId)}/statistics`, { signal }), '内容统计');
}

export interface Metrics {
  views?: number | null;
  interactions?: number | null;
  engagementRate?: number | null;
  likes?: number | null;
  comments?: number | null;
  shares?: number | null;
}

export interface ContentStatistics {
  summary: {
    metrics: Metrics | null;
    measuredPosts: number;
    publishedPosts: number;
    updatedAt?: string | null;
    syncIssues?: number | null;
  };
  channels: Array<{ key: string; name?: string | null; measuredPosts: number; publishedPosts: number; metrics?: Metrics | null }>;
  accounts: Array<{
    key: string;
    channel?: { key?: string; name?: string | null } | string | null;
    name: string;
    metrics?: Metrics | null;
    measuredPosts: number;
    publishedPosts: number;
    syncIssues?: number | null;
  }>;
}

const metricValue = numberOrNull().optional();
const metricsSchema = record({
  views: metricValue,
  interactions: metricValue,
  engagementRate: metricValue,
  likes: metricValue,
  comments: metricValue,
  shares: metricValue,
})
  .nullable()
  .catch(null);
const countsSchema = { measuredPosts: number(0), publishedPosts: number(0) };

/** The statistics of a content, read with their defaults: rows without their key are left out. */
const statisticsSchema = record({
  summary: record({ metrics: metricsSchema, ...countsSchema, updatedAt: textOrNull(), syncIssues: numberOrNull() }).catch({
    metrics: null,
    measuredPosts: 0,
    publishedPosts: 0,
    updatedAt: null,
    syncIssues: null,
  }),
  channels: listOf(record({ key: z.string(), name: textOrNull(), metrics: metricsSchema, ...countsSchema })),
  accounts: listOf(
    record({
      key: z.string(),
      channel: z
        .union([z.string(), record({ key: optionalText(), name: textOrNull() })])
        .nullable()
        .catch(null),
      name: text(),
      metrics: metricsSchema,
      ...countsSchema,
      syncIssues: numberOrNull(),
    }),
  ),
});
