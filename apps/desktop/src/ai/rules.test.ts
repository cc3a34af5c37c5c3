// @vitest-environment node
import { describe, expect, it } from 'vitest';

import type { DocumentContext, Generation } from './aiRecords';
import { BODY_TOO_LONG, documentText, fieldStep, inputContext, sameDocument } from './applyRules';
import { countChoices, generationRequest, initialModel, INITIAL_WRITING_FORM, offered, operationRequest, resultFileName } from './options';

const doc = (fields: Partial<DocumentContext> = {}): DocumentContext => ({ title: '标题', body: '正文', hashtags: ['新品'], ...fields });

describe('applying one field', () => {
  const context = doc();
  it.each([
    ['an unchanged field is applied at once', 'title', '新标题', false, doc(), { apply: true }],
    ['a title edited meanwhile is compared first', 'title', '新标题', false, doc({ title: '我改的' }), { compare: true }],
    ['hashtags reordered meanwhile are compared first', 'hashtags', '新品', false, doc({ hashtags: ['春季', '新品'] }), { compare: true }],
    ['an edit of another field does not stop it', 'title', '新标题', false, doc({ body: '我改的正文' }), { apply: true }],
    ['appending ignores an edited body', 'body', '追加', true, doc({ body: '我改的正文' }), { apply: true }],
    ['a body of 50,001 code points is refused', 'body', '字'.repeat(50_001), false, doc(), { refused: BODY_TOO_LONG }],
    ['a body of exactly 50,000 code points (emoji count one) is taken', 'body', '😀'.repeat(50_000), false, doc(), { apply: true }],
    // "正文" + blank line + 49,996 = 50,000
    ['appending up to exactly 50,000 is taken', 'body', '字'.repeat(49_996), true, doc(), { apply: true }],
    ['appending past 50,000 is refused', 'body', '字'.repeat(49_997), true, doc(), { refused: BODY_TOO_LONG }],
    [
      'a refused body is refused before any comparison',
      'body',
      '字'.repeat(50_001),
      false,
      doc({ body: '我改的' }),
      { refused: BODY_TOO_LONG },
    ],
  ] as const)('%s', (_, field, text, append, current, step) => {
    expect(fieldStep(field, text, append, context, current)).toEqual(step);
  });
});

describe('the whole draft', () => {
  it('compares all three fields, hashtags in order', () => {
    expect(sameDocument(doc(), doc())).toBe(true);
    expect(sameDocument(doc(), doc({ hashtags: ['新品', '春季'] }))).toBe(false);
    expect(sameDocument(doc(), doc({ body: '正文 ' }))).toBe(false);
  });

  it('a record without its starting document compares as empty texts', () => {
    const generation: Generation = { id: 'g', state: 'succeeded', mode: 'write' };
    expect(inputContext(generation)).toEqual({ title: '', body: '', hashtags: [] });
  });

  it('reads as title, body and hashtags separated by blank lines', () => {
    expect(documentText(doc({ hashtags: ['新品', '春季'] }))).toBe('标题\n\n正文\n\n#新品 #春季');
  });
});

describe('options', () => {
  const models = [
    { id: 'a', name: 'A', capability: 'image', config: { sizes: ['1:1', '3:4'], qualities: ['高'], maxImages: 3 } },
    { id: 'b', name: 'B', capability: 'image' },
  ];

  it('the stored model while offered, else the first, else none', () => {
    expect(initialModel(models, 'b')).toBe('b');
    expect(initialModel(models, 'gone')).toBe('a');
    expect(initialModel([], 'b')).toBe('');
  });

  it('a size or quality the model does not offer falls back to its first', () => {
    expect(offered('3:4', ['1:1', '3:4'])).toBe('3:4');
    expect(offered('16:9', ['1:1', '3:4'])).toBe('1:1');
    expect(offered('16:9', [])).toBe('');
  });

  it("image counts run from 1 to the model's maximum, at least 1", () => {
    expect(countChoices(models[0])).toEqual([1, 2, 3]);
    expect(countChoices(models[1])).toEqual([1]);
  });

  it('a write request carries no image fields; an image request one image, its options and the source', () => {
    const context = doc();
    const base = { sessionId: 's', contentId: null, context };
    const write = generationRequest({ ...INITIAL_WRITING_FORM, modelId: 't', instruction: '  写一段  ', size: '1:1' }, base);
    expect(write).toMatchObject({
      mode: 'write',
      instruction: '写一段',
      images: 0,
      size: '',
      quality: '',
      language: '中文',
      includeContext: true,
    });
    expect(write).not.toHaveProperty('contentId');
    expect(write).not.toHaveProperty('sourceMediaId');
    const source = { id: 'm1', kind: 'image', name: 'a.png', size: 1, mimeType: 'image/png' };
    const image = generationRequest(
      { ...INITIAL_WRITING_FORM, mode: 'image', modelId: 'a', instruction: '海边', size: '1:1', quality: '高', source },
      { ...base, contentId: 'c1' },
    );
    expect(image).toMatchObject({ mode: 'image', images: 1, size: '1:1', quality: '高', sourceMediaId: 'm1', contentId: 'c1', context });
    expect(image.id).not.toBe(write.id);
  });

  it("a studio request is trimmed, marked as the library's and names the edited image", () => {
    const request = operationRequest({ modelId: 'a', prompt: ' 海边 ', size: '1:1', quality: '高', images: 2 }, 'm1');
    expect(request).toMatchObject({ prompt: '海边', images: 2, inputImage: { mediaId: 'm1' }, metadata: { source: 'media_library' } });
    expect(operationRequest({ modelId: 'a', prompt: 'x', size: '', quality: '', images: 1 }, null)).not.toHaveProperty('inputImage');
  });

  it.each([
    ['image/jpeg', 'AI-12345678.jpg'],
    ['image/webp', 'AI-12345678.webp'],
    ['image/png', 'AI-12345678.png'],
    [undefined, 'AI-12345678.png'],
  ])('a result of type %s is saved as %s', (mime, name) => {
    expect(resultFileName('12345678-aaaa-bbbb', mime)).toBe(name);
  });
});
