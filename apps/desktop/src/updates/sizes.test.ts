// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { megabytes, progressPercent } from './sizes';

describe('sizes and progress', () => {
  it.each([
    [0, '0.0 MB'],
    [1_572_864, '1.5 MB'],
    [52_428_800, '50.0 MB'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(megabytes(bytes)).toBe(text);
  });

  it.each([
    [{ downloaded: 0, total: 0 }, null],
    [{ downloaded: 500, total: 0 }, null],
    [{ downloaded: 1, total: 3 }, 33],
    [{ downloaded: 2, total: 3 }, 67],
    [{ downloaded: 120, total: 100 }, 100],
  ])('%o is %s percent', (progress, percent) => {
    expect(progressPercent(progress)).toBe(percent);
  });
});
