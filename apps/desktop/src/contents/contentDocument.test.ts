import { describe, expect, it } from 'vitest';

import type { MediaItem } from '../media';
import { applyAiImage, applyAiText, documentOf, EMPTY_FORM, moveAttachment, removeAttachment, type ContentForm } from './contentDocument';
import { attachmentSizeText, codePointCount, contentDisplayName } from './contentItem';

const form = (fields: Partial<ContentForm>): ContentForm => ({ ...EMPTY_FORM, ...fields });
const image = (id: string): MediaItem => ({ id, kind: 'image', name: `${id}.png`, size: 1, mimeType: 'image/png' });

describe('AI texts', () => {
  const sources = [
    { generationId: 'g1', fields: ['title', 'body'] },
    { generationId: 'g2', fields: ['body'] },
  ];

  it.each([
    [
      'a replaced field belongs to the new generation alone; emptied generations go',
      { field: 'body' as const, text: '新', generationId: 'g3' },
      '新',
      [
        { generationId: 'g1', fields: ['title'] },
        { generationId: 'g3', fields: ['body'] },
      ],
    ],
    [
      'an appended body keeps its other generations and gets one blank line',
      { field: 'body' as const, text: '新', generationId: 'g3', append: true },
      '旧\n\n新',
      [...sources, { generationId: 'g3', fields: ['body'] }],
    ],
    [
      'a generation already listing the field is not listed twice',
      { field: 'body' as const, text: '新', generationId: 'g2' },
      '新',
      [
        { generationId: 'g1', fields: ['title'] },
        { generationId: 'g2', fields: ['body'] },
      ],
    ],
  ])('%s', (_, text, body, aiSources) => {
    const next = applyAiText(form({ body: '旧\n', aiSources: sources }), text);
    expect(next.body).toBe(body);
    expect(next.aiSources).toEqual(aiSources);
  });

  it('append to an empty body is the text alone; append applies to the body only', () => {
    expect(applyAiText(form({}), { field: 'body', text: '新', generationId: 'g', append: true }).body).toBe('新');
    expect(applyAiText(form({ title: '旧' }), { field: 'title', text: '新', generationId: 'g', append: true }).title).toBe('新');
  });

  it("hashtags land in the typed hashtag text and are attributed under the service's field name", () => {
    const next = applyAiText(form({ hashtagsText: '旧' }), { field: 'hashtags', text: '新品，春季', generationId: 'g' });
    expect(next.hashtagsText).toBe('新品，春季');
    expect(documentOf(next, null)).toMatchObject({ hashtags: ['新品', '春季'], aiSources: [{ generationId: 'g', fields: ['hashtags'] }] });
  });

  it('the saved document carries the attribution only when there is any', () => {
    expect(documentOf(form({}), null)).not.toHaveProperty('aiSources');
    const withSources = applyAiText(form({}), { field: 'title', text: 't', generationId: 'g' });
    expect(documentOf(withSources, null).aiSources).toEqual([{ generationId: 'g', fields: ['title'] }]);
  });
});

describe('AI images', () => {
  const forty = Array.from({ length: 40 }, (_, i) => `m${i}`);

  it.each([
    [
      'replaces its target in place and takes its cover role',
      form({ mediaIds: ['a', 'b', 'c'], coverId: 'b' }),
      { replaceId: 'b' },
      ['a', 'n', 'c'],
      'n',
    ],
    ['is appended and made cover when asked', form({ mediaIds: ['a'], coverId: 'a' }), { cover: true }, ['a', 'n'], 'n'],
    ['is appended without touching the cover', form({ mediaIds: ['a'], coverId: 'a' }), {}, ['a', 'n'], 'a'],
    ['is ignored at 40 attachments', form({ mediaIds: forty }), { cover: true }, forty, ''],
    ['with a vanished target is appended', form({ mediaIds: ['a'] }), { replaceId: 'x' }, ['a', 'n'], ''],
  ])('a new image %s', (_, start, options, mediaIds, coverId) => {
    const { form: next, known } = applyAiImage(start, [], { media: image('n'), ...options });
    expect(next.mediaIds).toEqual(mediaIds);
    expect(next.coverId).toBe(coverId);
    expect(known.map((m) => m.id)).toEqual(['n']);
  });

  it('an attached image only changes the cover when asked', () => {
    const start = form({ mediaIds: ['a', 'n'], coverId: 'a' });
    expect(applyAiImage(start, [], { media: image('n'), replaceId: 'a' }).form).toEqual(start);
    expect(applyAiImage(start, [], { media: image('n'), cover: true }).form).toEqual({ ...start, coverId: 'n' });
  });
});

describe('attachments', () => {
  it('removing the cover clears it; moving swaps with the neighbour and stops at the ends', () => {
    const start = form({ mediaIds: ['a', 'b', 'c'], coverId: 'b' });
    expect(removeAttachment(start, 'b')).toMatchObject({ mediaIds: ['a', 'c'], coverId: '' });
    expect(removeAttachment(start, 'a').coverId).toBe('b');
    expect(moveAttachment(start, 'b', -1).mediaIds).toEqual(['b', 'a', 'c']);
    expect(moveAttachment(start, 'a', -1)).toBe(start);
    expect(moveAttachment(start, 'c', 1)).toBe(start);
  });
});

describe('how a content reads', () => {
  it.each([
    [{ name: '内部', title: '标题', body: '正文' }, '内部'],
    [{ name: '', title: '标题', body: '正文' }, '标题'],
    [{ name: '', title: '', body: `  ${'😀'.repeat(61)}  ` }, '😀'.repeat(60)],
    [{ name: '', title: '', body: ' \n ' }, '未命名内容'],
  ])('%o is shown as %j', (content, name) => {
    expect(contentDisplayName(content)).toBe(name);
  });

  it.each([
    [1, '1 KB'],
    [1025, '2 KB'],
    [1024 * 1024 - 1, '1024 KB'],
    [1024 * 1024, '1.0 MB'],
    [5.25 * 1024 * 1024, '5.3 MB'],
  ])('%i bytes read %j', (bytes, text) => {
    expect(attachmentSizeText(bytes)).toBe(text);
  });

  it('counts an emoji as one character', () => {
    expect(codePointCount('😀')).toBe(1);
    expect(codePointCount('a😀b')).toBe(3);
  });
});
