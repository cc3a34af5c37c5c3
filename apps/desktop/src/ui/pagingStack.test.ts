// @vitest-environment node
import { expect, it } from 'vitest';

import { currentCursor, FIRST_PAGE, nextPage, pagingText, previousPage } from './pagingStack';

it.each([
  [30, FIRST_PAGE, null],
  [31, FIRST_PAGE, '第 1 / 2 页'],
  [61, ['', 'c1', 'c2'], '第 3 / 3 页'],
])('a total of %i on stack %j shows %j', (total, stack, text) => {
  expect(pagingText(stack, total)).toBe(text);
});

it('pushes the next cursor, steps back, and never below the first page', () => {
  const third = nextPage(nextPage(FIRST_PAGE, 'c1'), 'c2');
  expect(currentCursor(third)).toBe('c2');
  expect(previousPage(third)).toEqual(['', 'c1']);
  expect(previousPage(previousPage(previousPage(third)))).toEqual(['']);
  expect(nextPage(third, null)).toBe(third);
});
