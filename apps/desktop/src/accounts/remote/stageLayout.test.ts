// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { moveToFront, stagePage, type LayoutName } from './stageLayout';

const ids = (count: number) => Array.from({ length: count }, (_, index) => `a${index + 1}`);

describe('stage page', () => {
  const cases: Array<[string, number, LayoutName, number, Partial<ReturnType<typeof stagePage>>]> = [
    ['nothing shown', 0, 'focus', 0, { ids: [], pages: 1, columns: 1, rows: 0, primary: null, rangeText: '未选择画面' }],
    ['one picture', 1, 'four', 0, { pages: 1, columns: 1, rows: 1, rangeText: '当前 1–1 / 1 个画面' }],
    ['nine, 10 shown, first page', 10, 'nine', 0, { pages: 2, columns: 3, rows: 3, rangeText: '当前 1–9 / 10 个画面' }],
    [
      'nine, 10 shown, second page',
      10,
      'nine',
      1,
      { ids: ['a10'], pages: 2, columns: 1, rows: 1, primary: 'a10', rangeText: '当前 10–10 / 10 个画面' },
    ],
    ['four, 3 shown', 3, 'four', 0, { columns: 2, rows: 2 }],
    ['focus, 5 shown', 5, 'focus', 0, { pages: 1, columns: 2, rows: 3 }],
    ['focus, 6 shown, second page', 6, 'focus', 1, { ids: ['a6'], columns: 1, rangeText: '当前 6–6 / 6 个画面' }],
    ['single, 3 shown', 3, 'single', 2, { ids: ['a3'], pages: 3, columns: 1, rows: 1 }],
    ['a page past the end shows the last', 4, 'four', 7, { page: 0, ids: ['a1', 'a2', 'a3', 'a4'] }],
    ['nine, 2 shown', 2, 'nine', 0, { columns: 2, rows: 1 }],
  ];
  it.each(cases)('%s', (_name, count, layout, page, expected) => {
    expect(stagePage(ids(count), layout, page, null)).toMatchObject(expected);
  });

  it('the primary picture is the selected account when it is on the page, else the first', () => {
    expect(stagePage(ids(6), 'focus', 0, 'a3').primary).toBe('a3');
    expect(stagePage(ids(6), 'focus', 0, 'a6').primary).toBe('a1');
  });

  it('moving to the front keeps the others in order', () => {
    expect(moveToFront(['a1', 'a2', 'a3'], 'a3')).toEqual(['a3', 'a1', 'a2']);
    expect(moveToFront(['a1', 'a2'], 'a9')).toEqual(['a9', 'a1', 'a2']);
  });
});
