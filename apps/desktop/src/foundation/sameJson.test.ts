// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { sameJson } from './sameJson';

describe('sameJson', () => {
  const shared = { id: 'a', config: { selector: '#x' } };
  it.each([
    ['the same object', shared, shared, true],
    ['equal values apart', { a: [1, { b: 'x' }], c: null }, { a: [1, { b: 'x' }], c: null }, true],
    ['members in another order', { a: 1, b: 2 }, { b: 2, a: 1 }, true],
    ['a member undefined and one absent', { a: 1, b: undefined }, { a: 1 }, true],
    [
      'a member changed deep down',
      { nodes: [shared, { id: 'b', next: { success: 'a' } }] },
      { nodes: [shared, { id: 'b', next: { success: 'c' } }] },
      false,
    ],
    ['a member added', { a: 1 }, { a: 1, b: 2 }, false],
    ['a member null and one absent', { a: null }, {}, false],
    ['lists of other lengths', [1, 2], [1, 2, 3], false],
    ['a list and an object', [], {}, false],
    ['a number and its text', 1, '1', false],
    ['null and an object', null, {}, false],
  ])('%s', (_case, a, b, alike) => {
    expect(sameJson(a, b)).toBe(alike);
    expect(sameJson(b, a)).toBe(alike);
  });
});
