// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { NAME_REFUSAL, renameAllowed, renameRefusal, stemRange } from './renameRule';

describe('media rename', () => {
  it.each([
    ['a/b.png', NAME_REFUSAL],
    ['..', NAME_REFUSAL],
    [' . ', NAME_REFUSAL],
    ['a\\b', NAME_REFUSAL],
    ['a\u0007b', NAME_REFUSAL],
    ['a\u0085b', NAME_REFUSAL],
    ['a\u007fb', NAME_REFUSAL],
    ['新名字.png', null],
    ['...png', null],
  ])('%j is refused with %j', (name, refusal) => {
    expect(renameRefusal(name)).toBe(refusal);
  });

  it.each([
    ['a.png', 'a.png', false],
    ['  a.png ', 'a.png', false],
    ['   ', 'a.png', false],
    ['b.png', 'a.png', true],
  ])('%j from %j may be saved: %s', (typed, current, allowed) => {
    expect(renameAllowed(typed, current)).toBe(allowed);
  });

  it.each([
    ['photo.final.png', [0, 11]],
    ['README', [0, 6]],
    ['.hidden', [0, 7]],
  ])('%j selects %j', (name, range) => {
    expect(stemRange(name)).toEqual(range);
  });
});
