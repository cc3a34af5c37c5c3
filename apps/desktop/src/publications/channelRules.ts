// Which publication a content's attachments allow on each channel, and the
// options a TikTok form turns into.
import type { MediaItem } from '../media';

export type Refusal = { refusal: string };

export const TIKTOK_NO_MEDIA = 'TikTok API 暂不支持纯文字发布，请为此内容添加图片或视频。';
export const TIKTOK_MIXED_MEDIA = 'TikTok 支持单个视频或最多 35 张图片，暂不支持图片与视频混合发布。';
export const INSTAGRAM_FORMAT =
  'Instagram 支持单张 JPEG 图片、2–10 张 JPEG 图片轮播（每张不超过 8 MB），或单个 MP4/MOV 视频发布为 Reels。暂不支持纯文字和混合素材发布。';
export const TIKTOK_FORM_INVALID = '请选择有效的可见范围、补齐商业声明，并检查文案长度（视频 2200、图文标题 90、描述 4000）。';

const TIKTOK_MAX_PHOTOS = 35;
const INSTAGRAM_MAX_CAROUSEL = 10;
const INSTAGRAM_MAX_IMAGE_BYTES = 8 * 1024 * 1024;
export const CAPTION_LIMIT = 2200;
export const PHOTO_TITLE_LIMIT = 90;
export const PHOTO_DESCRIPTION_LIMIT = 4000;

type Attachment = Pick<MediaItem, 'kind' | 'mimeType' | 'size'>;

function isVideo(media: Attachment): boolean {
  return media.kind === 'video' || media.mimeType.startsWith('video/');
}

function isImage(media: Attachment): boolean {
  return media.kind === 'image' || media.mimeType.startsWith('image/');
}

export type TikTokMediaType = 'video' | 'photo';

export function tiktokMediaType(attachments: Attachment[]): { mediaType: TikTokMediaType } | Refusal {
  if (attachments.length === 0) return { refusal: TIKTOK_NO_MEDIA };
  if (attachments.length === 1 && isVideo(attachments[0])) return { mediaType: 'video' };
  if (attachments.length <= TIKTOK_MAX_PHOTOS && attachments.every(isImage)) return { mediaType: 'photo' };
  return { refusal: TIKTOK_MIXED_MEDIA };
}

export type InstagramKind = 'image' | 'carousel' | 'reels';

/** The Instagram publication the attachments (in "mediaIds" order) make. */
export function instagramKind(attachments: Attachment[]): { kind: InstagramKind } | Refusal {
  if (attachments.length === 1 && ['video/mp4', 'video/quicktime'].includes(attachments[0].mimeType)) {
    return { kind: 'reels' };
  }
  const jpegs = attachments.every((media) => media.mimeType === 'image/jpeg' && media.size <= INSTAGRAM_MAX_IMAGE_BYTES);
  if (jpegs && attachments.length === 1) return { kind: 'image' };
  if (jpegs && attachments.length >= 2 && attachments.length <= INSTAGRAM_MAX_CAROUSEL) return { kind: 'carousel' };
  return { refusal: INSTAGRAM_FORMAT };
}

export function instagramHeading(kind: InstagramKind, count: number): string {
  const label = kind === 'reels' ? 'Reels 视频' : kind === 'carousel' ? `图片轮播 · ${count} 张` : '单图帖子';
  return `${label} · 内容标题仅用于内部管理`;
}

/** The text a post starts with: the body, then each hashtag as "#tag" on its own line. */
export function defaultPostText(body: string, hashtags: string[]): string {
  const tags = hashtags
    .map((tag) => tag.replace(/^#/, ''))
    .filter((tag) => tag !== '')
    .map((tag) => `#${tag}`);
  return [body, ...tags].filter((part) => part !== '').join('\n');
}

export function codePointLength(text: string): number {
  return [...text].length;
}

/** What the account's publication preview says about it. */
export interface CreatorInfo {
  creator_nickname?: string;
  creator_username?: string;
  privacy_level_options?: string[];
  comment_disabled?: boolean;
  duet_disabled?: boolean;
  stitch_disabled?: boolean;
  max_video_post_duration_sec?: number;
}

export interface TikTokForm {
  mediaType: TikTokMediaType;
  caption: string;
  photoTitle: string;
  photoDescription: string;
  privacyLevel: string;
  allowComment: boolean;
  allowDuet: boolean;
  allowStitch: boolean;
  declaration: boolean;
  ownBrand: boolean;
  partnering: boolean;
  aiGenerated: boolean;
}

export const SELF_ONLY = 'SELF_ONLY';

export function tiktokFormValid(form: TikTokForm, creator: CreatorInfo): boolean {
  if (!(creator.privacy_level_options ?? []).includes(form.privacyLevel)) return false;
  if (form.declaration && !form.ownBrand && !form.partnering) return false;
  if (form.declaration && form.partnering && form.privacyLevel === SELF_ONLY) return false;
  if (form.mediaType === 'video') return form.caption.length <= CAPTION_LIMIT;
  return form.photoTitle.length <= PHOTO_TITLE_LIMIT && form.photoDescription.length <= PHOTO_DESCRIPTION_LIMIT;
}

/** The "options" a TikTok submission carries. */
export function tiktokOptions(
  form: TikTokForm,
  creator: CreatorInfo,
  content: { title: string; defaultText: string },
): Record<string, unknown> {
  const video = form.mediaType === 'video';
  return {
    mediaType: form.mediaType,
    caption: video ? form.caption : content.defaultText,
    title: video ? content.title : form.photoTitle,
    description: video ? content.defaultText : form.photoDescription,
    privacy_level: form.privacyLevel,
    disable_comment: !form.allowComment || creator.comment_disabled === true,
    disable_duet: !form.allowDuet || creator.duet_disabled === true,
    disable_stitch: !form.allowStitch || creator.stitch_disabled === true,
    brand_content_toggle: form.declaration && form.partnering,
    brand_organic_toggle: form.declaration && form.ownBrand,
    is_aigc: form.aiGenerated,
  };
}

/** Whether a content starts out marked as AI generated. */
export function hasAiSources(content: { aiSources?: unknown[]; media: Pick<MediaItem, 'sourceType'>[] }): boolean {
  return (content.aiSources?.length ?? 0) > 0 || content.media.some((media) => media.sourceType === 'ai_generation');
}
