// The editor's document and the operations on it. The AI writing panel hands
// its texts and images back through `applyAiText` and `applyAiImage`.
import type { MediaItem } from '../media';
import { MAX_ATTACHMENTS, type AiSource, type ContentItem } from './contentItem';
import { joinTags, parseHashtags, parseTags } from './tags';

/** What the editor edits; tags and hashtags as the typed texts. */
export interface ContentForm {
  name: string;
  title: string;
  body: string;
  link: string;
  tagsText: string;
  hashtagsText: string;
  mediaIds: string[];
  coverId: string;
  aiSources: AiSource[];
}

/** The document a save sends. */
export interface ContentDocument {
  name: string;
  title: string;
  body: string;
  link: string;
  tags: string[];
  hashtags: string[];
  mediaIds: string[];
  coverId: string;
  aiSources?: AiSource[];
}

export type TextField = 'name' | 'title' | 'body' | 'link' | 'tagsText' | 'hashtagsText';

export const EMPTY_FORM: ContentForm = {
  name: '',
  title: '',
  body: '',
  link: '',
  tagsText: '',
  hashtagsText: '',
  mediaIds: [],
  coverId: '',
  aiSources: [],
};

export function formOf(content: ContentItem | null): ContentForm {
  if (!content) return EMPTY_FORM;
  return {
    name: content.name,
    title: content.title,
    body: content.body,
    link: content.link,
    tagsText: joinTags(content.tags),
    hashtagsText: joinTags(content.hashtags),
    mediaIds: [...content.mediaIds],
    coverId: content.coverId,
    aiSources: content.aiSources?.map((source) => ({ ...source, fields: [...source.fields] })) ?? [],
  };
}

/** The document to save: tags parsed; "aiSources" only when the loaded content or the form has any. */
export function documentOf(form: ContentForm, loaded: ContentItem | null): ContentDocument {
  const document: ContentDocument = {
    name: form.name,
    title: form.title,
    body: form.body,
    link: form.link,
    tags: parseTags(form.tagsText),
    hashtags: parseHashtags(form.hashtagsText),
    mediaIds: form.mediaIds,
    coverId: form.coverId,
  };
  if ((loaded?.aiSources?.length ?? 0) > 0 || form.aiSources.length > 0) document.aiSources = form.aiSources;
  return document;
}

export function sameForm(a: ContentForm, b: ContentForm): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

// ---- attachments ---------------------------------------------------------------

/** Adds uploaded media at the end (up to the limit). */
export function appendAttachment(form: ContentForm, mediaId: string): ContentForm {
  if (form.mediaIds.includes(mediaId) || form.mediaIds.length >= MAX_ATTACHMENTS) return form;
  return { ...form, mediaIds: [...form.mediaIds, mediaId] };
}

/** Removes an attachment; removing the cover clears the cover. */
export function removeAttachment(form: ContentForm, mediaId: string): ContentForm {
  return {
    ...form,
    mediaIds: form.mediaIds.filter((id) => id !== mediaId),
    coverId: form.coverId === mediaId ? '' : form.coverId,
  };
}

/** Swaps an attachment with its neighbour above (-1) or below (+1). */
export function moveAttachment(form: ContentForm, mediaId: string, step: -1 | 1): ContentForm {
  const index = form.mediaIds.indexOf(mediaId);
  const other = index + step;
  if (index < 0 || other < 0 || other >= form.mediaIds.length) return form;
  const mediaIds = [...form.mediaIds];
  [mediaIds[index], mediaIds[other]] = [mediaIds[other], mediaIds[index]];
  return { ...form, mediaIds };
}

/** Makes an attached image the cover, or (with null) clears the cover. */
export function setCover(form: ContentForm, mediaId: string | null): ContentForm {
  if (mediaId !== null && !form.mediaIds.includes(mediaId)) return form;
  return { ...form, coverId: mediaId ?? '' };
}

// ---- what the AI writing panel hands back ------------------------------------------------

/** The fields the AI writing panel writes, by the names the service attributes them with. */
export type AiField = 'title' | 'body' | 'hashtags';

export interface AiText {
  field: AiField;
  /** For "hashtags": the tags joined as the editor shows them. */
  text: string;
  generationId: string;
  /** For "body": join to the existing body with one blank line instead of replacing it. */
  append?: boolean;
}

/** The attribution after `field` came from `generationId` (also in every other generation unless appending). */
export function attributeField(sources: AiSource[], field: string, generationId: string, append: boolean): AiSource[] {
  const next = sources.map((source) => {
    if (source.generationId === generationId) {
      return source.fields.includes(field) ? source : { ...source, fields: [...source.fields, field] };
    }
    return append ? source : { ...source, fields: source.fields.filter((each) => each !== field) };
  });
  if (!next.some((source) => source.generationId === generationId)) next.push({ generationId, fields: [field] });
  return next.filter((source) => source.fields.length > 0);
}

/** The body after appending `text`: joined to the existing body with one blank line. */
export function appendedBody(body: string, text: string): string {
  const existing = body.trimEnd();
  return existing ? `${existing}\n\n${text}` : text;
}

const AI_FORM_FIELDS: Record<AiField, TextField> = { title: 'title', body: 'body', hashtags: 'hashtagsText' };

export function applyAiText(form: ContentForm, { field, text, generationId, append = false }: AiText): ContentForm {
  const appending = append && field === 'body';
  const value = appending ? appendedBody(form.body, text) : text;
  return { ...form, [AI_FORM_FIELDS[field]]: value, aiSources: attributeField(form.aiSources, field, generationId, appending) };
}

export interface AiImage {
  media: MediaItem;
  /** The attachment the image takes the place of. */
  replaceId?: string;
  /** Make it the cover. */
  cover?: boolean;
}

/**
 * Places an image from the AI panel: an attached image only becomes the cover
 * when asked; with a replace target it takes that attachment's place (and its
 * cover role); otherwise it is appended below the limit (ignored at it) and
 * becomes the cover when asked. Returns the form and the known media.
 */
export function applyAiImage(
  form: ContentForm,
  known: readonly MediaItem[],
  { media, replaceId, cover = false }: AiImage,
): { form: ContentForm; known: MediaItem[] } {
  const nextKnown = [...known.filter((each) => each.id !== media.id), media];
  if (form.mediaIds.includes(media.id)) {
    return { form: cover ? { ...form, coverId: media.id } : form, known: nextKnown };
  }
  const target = replaceId === undefined ? -1 : form.mediaIds.indexOf(replaceId);
  if (target >= 0) {
    const mediaIds = [...form.mediaIds];
    mediaIds[target] = media.id;
    const coverId = form.coverId === replaceId || cover ? media.id : form.coverId;
    return { form: { ...form, mediaIds, coverId }, known: nextKnown };
  }
  if (form.mediaIds.length >= MAX_ATTACHMENTS) return { form, known: nextKnown };
  return {
    form: { ...form, mediaIds: [...form.mediaIds, media.id], coverId: cover ? media.id : form.coverId },
    known: nextKnown,
  };
}
