// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { settledOffset } from './ContentListPage';

describe('the list after a page came back', () => {
  it.each([
    [24, 24, 0],
    [24, 25, 24],
    [48, 30, 24],
    [48, 0, 0],
    [0, 0, 0],
  ])('offset %i with %i in total shows offset %i', (offset, total, shown) => {
    expect(settledOffset(offset, total)).toBe(shown);
  });
});
