// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { MEDIA_SIZE_REFUSAL } from '../media';
import { pickRefusal, TOO_MANY_ATTACHMENTS } from './pickRules';

const png = { size: 10, type: 'image/png' };

describe('attachment picks', () => {
  it.each([
    ['3 files onto 38 attached', [png, png, png], 38, 0, TOO_MANY_ATTACHMENTS],
    ['2 files onto 38 attached', [png, png], 38, 0, null],
    ['queued uploads count too', [png], 38, 2, TOO_MANY_ATTACHMENTS],
    ['an empty file among valid ones', [png, { size: 0, type: 'application/pdf' }], 0, 0, MEDIA_SIZE_REFUSAL],
    ['an image over 20 MiB', [{ size: 20 * 1024 * 1024 + 1, type: 'image/jpeg' }], 0, 0, MEDIA_SIZE_REFUSAL],
    ['a video of 100 MiB', [{ size: 100 * 1024 * 1024, type: 'video/mp4' }], 0, 0, null],
  ])('%s', (_, files, attached, queued, refusal) => {
    expect(pickRefusal(files, attached, queued)).toBe(refusal);
  });
});
