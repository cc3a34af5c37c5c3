import { expect, it } from 'vitest';

import { coverOf, timeText, titleOf, webAddress, type CollectedContent } from './collectedRecords';

it.each([
  ['https://example.com/a', 'https://example.com/a'],
  ['HTTP://Example.com/', 'http://example.com/'],
  ['javascript:alert(1)', null],
  ['data:image/png;base64,AAAA', null],
  ['//example.com/x', null],
  ['ftp://example.com/', null],
  ['https://', null],
  [' https://example.com', null],
  [42, null],
])('web address %j', (value, expected) => {
  expect(webAddress(value)).toBe(expected);
});

const content = (fields: Partial<CollectedContent>): CollectedContent => ({ id: 'c', kind: 'text', platform: 'X', ...fields });

it.each([
  [
    'the first image',
    content({
      sourceMedia: [
        { kind: 'video', url: 'v' },
        { kind: 'image', url: 'i1' },
        { kind: 'image', url: 'i2' },
      ],
    }),
    { kind: 'picture', url: 'i1' },
  ],
  [
    'no images: the symbol and 120 characters of the body',
    content({ kind: 'video', document: { body: '字'.repeat(130) } }),
    { kind: 'symbol', symbol: '▶', text: '字'.repeat(120) },
  ],
  ['no body: the title', content({ document: { name: '名字' } }), { kind: 'symbol', symbol: '¶', text: '名字' }],
])('cover: %s', (_, item, cover) => {
  expect(coverOf(item)).toEqual(cover);
});

it('title falls back to the name, then a fixed text; a missing time reads 未提供', () => {
  expect(titleOf(content({ document: { title: '', name: 'N' } }))).toBe('N');
  expect(titleOf(content({}))).toBe('无标题内容');
  expect(timeText(null)).toBe('未提供');
});
