// How a publication record reads in the list, and what may be done with it.
import type { Publication } from './publicationService';

const STATUS_LABELS: Record<string, string> = {
  queued: '等待执行',
  initializing: '向平台发起请求',
  uploading: '上传中',
  processing: '平台处理中',
  published: '已发布',
  failed: '失败',
  unknown: '结果待核对',
  needs_reauthorization: '需要重新授权',
  cancelled: '已取消',
};

const MEDIA_TYPE_LABELS: Record<string, string> = {
  video: '视频',
  photo: '图文',
  image: '单图',
  carousel: '轮播',
  reels: 'Reels',
};

/** The state's label; a state this program does not know shows as its key. */
export function statusLabel(status: string): string {
  return STATUS_LABELS[status] ?? status;
}

export function mediaTypeLabel(mediaType: string): string {
  return MEDIA_TYPE_LABELS[mediaType] ?? mediaType;
}

export function providerName(providerKey: string): string {
  return providerKey === 'instagram' ? 'Instagram' : 'TikTok';
}

/** The post's address: only a text that begins with "https://" becomes a link. */
export function postAddress(publication: Pick<Publication, 'metrics'>): string | null {
  const address = publication.metrics?.share_url;
  return typeof address === 'string' && address.startsWith('https://') ? address : null;
}

/** The actions a publisher may take on a record now. */
export function recordActions(publication: Pick<Publication, 'publishId' | 'status' | 'retrySafe'>) {
  return {
    refresh: Boolean(publication.publishId) && publication.status !== 'failed' && publication.status !== 'cancelled',
    cancel: publication.status === 'queued',
    retry: publication.retrySafe === true && (publication.status === 'failed' || publication.status === 'needs_reauthorization'),
  };
}

/** The page to show when records went away: at or past the end (and not on the first page) it is the last page. */
export function settledOffset(offset: number, total: number, pageSize: number): number {
  if (offset > 0 && offset >= total) return Math.max(0, (Math.ceil(total / pageSize) - 1) * pageSize);
  return offset;
}

export function pageCount(total: number, pageSize: number): number {
  return Math.max(1, Math.ceil(total / pageSize));
}
