// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { MAX_PACKAGE_BYTES, packageRefusal, packageSizeText, WRONG_FORMAT, WRONG_SIZE } from './packageRules';

describe('upload checks', () => {
  it.each([
    ['extension.zip', 10, null],
    ['EXTENSION.CRX', 10, null],
    ['mixed.Zip', 10, null],
    ['extension.tar', 10, WRONG_FORMAT],
    ['extension.zip.tar', 10, WRONG_FORMAT],
    ['zip', 10, WRONG_FORMAT],
    ['empty.zip', 0, WRONG_SIZE],
    ['largest.zip', MAX_PACKAGE_BYTES, null],
    ['too-large.crx', MAX_PACKAGE_BYTES + 1, WRONG_SIZE],
    // The name is checked first: a wrong format reads as such even when empty.
    ['empty.tar', 0, WRONG_FORMAT],
  ])('%s of %i bytes', (name, size, refusal) => {
    expect(packageRefusal({ name, size })).toBe(refusal);
  });
});

describe('size text', () => {
  it.each([
    [1, '1 KB'],
    [300, '1 KB'],
    [1536, '2 KB'],
    [1_048_575, '1024 KB'],
    [1_048_576, '1.0 MB'],
    [1_572_864, '1.5 MB'],
    [MAX_PACKAGE_BYTES, '64.0 MB'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(packageSizeText(bytes)).toBe(text);
  });
});
