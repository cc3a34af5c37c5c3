import { describe, expect, it } from 'vitest';

import { readContent, readContentPage, readUserPage } from './collectedRead';
import { coverOf, hashtagsOf, titleOf } from './collectedRecords';

describe('collected records from the service', () => {
  it('a content whose members have other types still shows, with defaults', () => {
    const content = readContent('c1', {
      kind: 7,
      platform: null,
      document: 'text',
      sourceMedia: { length: 1 },
      metrics: 'seven',
      author: 7,
      publishedAt: 7,
    });
    expect(content).toMatchObject({ id: 'c1', kind: '', platform: '', sourceMedia: [], metrics: {}, publishedAt: null });
    expect(content.document).toBeUndefined();
    expect(coverOf(content)).toEqual({ kind: 'symbol', symbol: '□', text: '无标题内容' });
    expect(hashtagsOf(readContent('c2', { document: { hashtags: 'a' } }))).toEqual([]);
  });

  it('media members of another shape are left out; a picture among them is the cover', () => {
    const content = readContent('c1', { sourceMedia: [null, 'x', { kind: 'image', url: 'https://img.example/1.jpg' }] });
    expect(content.sourceMedia).toEqual([{ kind: 'image', url: 'https://img.example/1.jpg' }]);
    expect(coverOf(content)).toEqual({ kind: 'picture', url: 'https://img.example/1.jpg' });
  });

  it.each([
    ['items of another type', { items: { length: 1 }, total: 'seven' }, []],
    ['no object at all', 'text', []],
    ['items without an id', { items: [{ title: 'x' }, { id: 'c1', document: { title: '标题' } }], total: 2 }, ['标题']],
  ])('a list answer with %s', (_, answer, titles) => {
    const page = readContentPage(answer);
    expect(page.items.map(titleOf)).toEqual(titles);
    expect(typeof page.total).toBe('number');
  });

  it('users keep their page and drop members of another type', () => {
    const page = readUserPage({ items: [{ id: 'u1', name: 7, contentCount: 'seven' }], total: 1 });
    expect(page.items).toEqual([expect.objectContaining({ id: 'u1', name: undefined, contentCount: undefined, platform: '' })]);
  });
});
