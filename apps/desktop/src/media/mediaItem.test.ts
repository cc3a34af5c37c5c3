// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { editableImage } from './mediaItem';

describe('the image studio', () => {
  it.each([
    ['image/png', 10 * 1024 * 1024, true],
    ['image/png', 10 * 1024 * 1024 + 1, false],
    ['image/gif', 1000, false],
    ['image/webp', 1000, true],
  ])('%s of %i bytes can be edited: %s', (mimeType, size, editable) => {
    expect(editableImage({ mimeType, size })).toBe(editable);
  });
});
