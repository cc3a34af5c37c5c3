// Applying an AI draft to the editor's document without overwriting what the
// user changed meanwhile: what the generation started from is compared with
// the document now, and a confirmation is checked again against the document
// the comparison showed.
import { appendedBody, BODY_LIMIT, codePointCount, type AiField } from '../contents';
import type { DocumentContext, Draft, Generation } from './aiRecords';

export const FIELD_LABELS: Record<AiField, string> = { title: '标题', body: '正文', hashtags: '话题标签' };

export const BODY_TOO_LONG = '采用后正文超过 50,000 字，请先复制并整理内容。';
export const DOCUMENT_CHANGED_AGAIN = '内容又有修改，请重新确认下方差异。';
export const FIELD_CHANGED_AGAIN = '该字段又有修改，请重新确认下方差异。';

const EMPTY: DocumentContext = { title: '', body: '', hashtags: [] };

/** The document the generation started from (empty texts when the record lacks it). */
export function inputContext(generation: Generation): DocumentContext {
  const context = generation.input?.context;
  if (!context) return EMPTY;
  return {
    title: typeof context.title === 'string' ? context.title : '',
    body: typeof context.body === 'string' ? context.body : '',
    hashtags: Array.isArray(context.hashtags) ? context.hashtags.map(String) : [],
  };
}

export function draftTexts(draft: Draft): DocumentContext {
  return { title: draft.title ?? '', body: draft.body ?? '', hashtags: draft.hashtags ?? [] };
}

export function sameField(a: DocumentContext, b: DocumentContext, field: AiField): boolean {
  if (field === 'hashtags') return a.hashtags.length === b.hashtags.length && a.hashtags.every((tag, i) => tag === b.hashtags[i]);
  return a[field] === b[field];
}

export function sameDocument(a: DocumentContext, b: DocumentContext): boolean {
  return sameField(a, b, 'title') && sameField(a, b, 'body') && sameField(a, b, 'hashtags');
}

/** Hashtags as the result view shows them: each with "#", separated by spaces. */
export function hashtagLine(hashtags: readonly string[]): string {
  return hashtags.map((tag) => `#${tag}`).join(' ');
}

/** One field as the comparison shows it. */
export function fieldText(texts: DocumentContext, field: AiField): string {
  return field === 'hashtags' ? hashtagLine(texts.hashtags) : texts[field];
}

/** A whole document as the comparison shows it: title, body and hashtags separated by blank lines. */
export function documentText(texts: DocumentContext): string {
  return [texts.title, texts.body, hashtagLine(texts.hashtags)].join('\n\n');
}

/**
 * Refuses a body that would exceed 50,000 code points once applied (appended
 * to the current body, or in its place); null when it fits.
 */
export function bodyRefusal(currentBody: string, text: string, append: boolean): string | null {
  const result = append ? appendedBody(currentBody, text) : text;
  return codePointCount(result) > BODY_LIMIT ? BODY_TOO_LONG : null;
}

export type FieldStep = { refused: string } | { compare: true } | { apply: true };

/**
 * The first step of applying one field: refused when the body would be too
 * long; a comparison when replacing a field changed since the generation
 * started; else applied at once.
 */
export function fieldStep(field: AiField, text: string, append: boolean, context: DocumentContext, current: DocumentContext): FieldStep {
  if (field === 'body') {
    const refusal = bodyRefusal(current.body, text, append);
    if (refusal) return { refused: refusal };
  }
  if (!append && !sameField(context, current, field)) return { compare: true };
  return { apply: true };
}

/** The notice after a field was applied. */
export function appliedNotice(field: AiField, confirmed: boolean): string {
  return confirmed ? '已替换，保存内容后生效。' : `已采用${FIELD_LABELS[field]}，保存内容后生效。`;
}
