// The records of collected contents and users and how their fields show.
// Every text here was written by strangers on a platform: the views render
// it as text only.
import { detailTime } from '../../foundation/dateText';

export interface CollectedContent {
  id: string;
  kind: string;
  platform: string;
  platformContentId?: string;
  document?: { title?: string; name?: string; body?: string; link?: string; hashtags?: unknown[] };
  sourceMedia?: { kind: string; url: string }[];
  metrics?: Record<string, unknown>;
  author?: { name?: string; platformUserId?: string; avatarUrl?: string };
  authorId?: string;
  publishedAt?: string | null;
  collectedAt?: string | null;
  updatedAt?: string | null;
}

export interface CollectedUser {
  id: string;
  name?: string;
  platformUserId?: string;
  avatarUrl?: string;
  platform: string;
  contentCount?: number;
  profileUrl?: string;
  createdAt?: string | null;
  updatedAt?: string | null;
}

export interface Page<T> {
  items: T[];
  total: number;
}

const KIND_LABELS: Readonly<Record<string, string>> = { image: '图文', video: '视频', text: '文字' };
const KIND_SYMBOLS: Readonly<Record<string, string>> = { image: '▦', video: '▶', text: '¶' };

export const KIND_OPTIONS = [
  { value: '', label: '全部类型' },
  { value: 'image', label: '图文' },
  { value: 'video', label: '视频' },
  { value: 'text', label: '文字' },
];

export function kindLabel(kind: string): string {
  return KIND_LABELS[kind] ?? kind;
}

export function kindSymbol(kind: string): string {
  return KIND_SYMBOLS[kind] ?? '□';
}

const METRIC_LABELS: Readonly<Record<string, string>> = {
  likes: '点赞',
  likedCount: '点赞',
  comments: '评论',
  commentCount: '评论',
  shares: '分享',
  shareCount: '分享',
  collects: '收藏',
  collectedCount: '收藏',
};

export function metricLabel(name: string): string {
  return Object.prototype.hasOwnProperty.call(METRIC_LABELS, name) ? METRIC_LABELS[name] : name;
}

/** A metric's value as text; objects and lists are not shown as markup either. */
export function metricValue(value: unknown): string {
  if (typeof value === 'string' || typeof value === 'number' || typeof value === 'boolean') return String(value);
  return JSON.stringify(value) ?? '';
}

export function titleOf(content: CollectedContent): string {
  return content.document?.title || content.document?.name || '无标题内容';
}

export function bodyOf(content: CollectedContent): string {
  return content.document?.body ?? '';
}

export function hashtagsOf(content: CollectedContent): string[] {
  return (content.document?.hashtags ?? []).filter((tag): tag is string => typeof tag === 'string' && tag !== '');
}

export function authorNameOf(content: CollectedContent): string {
  return content.author?.name || content.author?.platformUserId || '';
}

export function userNameOf(user: CollectedUser): string {
  return user.name || user.platformUserId || '';
}

/** An address usable as a link or picture: "http://" or "https://" (any case) that parses; else null. */
export function webAddress(value: unknown): string | null {
  if (typeof value !== 'string' || !/^https?:\/\//i.test(value)) return null;
  try {
    return new URL(value).href;
  } catch {
    return null;
  }
}

export type Cover = { kind: 'picture'; url: string } | { kind: 'symbol'; symbol: string; text: string };

/** The first image of the source media, else the kind's symbol with the start of the body (or the title). */
export function coverOf(content: CollectedContent): Cover {
  const image = (content.sourceMedia ?? []).find((medium) => medium.kind === 'image');
  if (image) return { kind: 'picture', url: image.url };
  const body = Array.from(bodyOf(content)).slice(0, 120).join('');
  return { kind: 'symbol', symbol: kindSymbol(content.kind), text: body || titleOf(content) };
}

/** Year, month, day, hour and minute; "未提供" when missing. */
export function timeText(value: string | null | undefined): string {
  return detailTime(value, '未提供');
}
