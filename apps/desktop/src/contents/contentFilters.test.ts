import { describe, expect, it } from 'vitest';

import { readContentFilters } from './contentService';

describe('the content filters answer', () => {
  it.each([
    [
      'a well-formed answer',
      { tags: ['a', 'b'], authors: [{ id: 'u1', name: '小李' }] },
      { tags: ['a', 'b'], authors: [{ id: 'u1', name: '小李' }] },
    ],
    ['lists of another type', { tags: { length: 1 }, authors: 'text' }, { tags: [], authors: [] }],
    [
      'members of another shape',
      { tags: ['a', 7], authors: [{ id: 'u1', name: 7 }, { name: '无 ID' }, null] },
      { tags: ['a'], authors: [{ id: 'u1', name: '' }] },
    ],
    ['no object at all', 'text', { tags: [], authors: [] }],
  ])('%s', (_, answer, expected) => {
    expect(readContentFilters(answer)).toEqual(expected);
  });
});
