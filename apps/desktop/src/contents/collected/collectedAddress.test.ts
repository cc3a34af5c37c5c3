// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { contentListQuery, contentListState, paging, parseOffset, userListQuery, withFilter, withOffset } from './collectedAddress';

describe('offset in the address', () => {
  it.each([
    [null, 0],
    ['', 0],
    ['-24', 0],
    ['1.5', 0],
    ['2000000', 0],
    ['1000001', 0],
    ['1000000', 1000000],
    ['48', 48],
    ['1e3', 0],
    [' 24', 0],
  ])('%j -> %d', (text, offset) => {
    expect(parseOffset(text)).toBe(offset);
  });
});

describe('service queries', () => {
  const state = (query: string) => contentListState(new URLSearchParams(query));
  it.each([
    ['nothing set', '', undefined, 'search=&platform=&kind=&offset=0'],
    ['all set', 'kind=video&search=a+b&platform=抖音&offset=24', undefined, 'search=a+b&platform=%E6%8A%96%E9%9F%B3&kind=video&offset=24'],
    ['a bad offset', 'offset=-24', undefined, 'search=&platform=&kind=&offset=0'],
    ["a user's page ignores the platform", 'platform=X&kind=text', 'u/1', 'search=&platform=&kind=text&offset=0&authorId=u%2F1'],
  ])('contents: %s', (_, address, authorId, query) => {
    expect(contentListQuery(state(address), authorId)).toBe(query);
  });

  it('users: search, platform, offset in this order', () => {
    expect(userListQuery(state('offset=48&platform=B&search=x&kind=video'))).toBe('search=x&platform=B&offset=48');
  });
});

describe('address changes', () => {
  it.each([
    ['a kind on page 3 drops the offset', 'search=a&offset=48', 'kind', 'video', 'search=a&kind=video'],
    ['emptying removes the parameter', 'search=a&kind=video&offset=24', 'search', '', 'kind=video'],
  ] as const)('%s', (_, before, key, value, after) => {
    expect(withFilter(new URLSearchParams(before), key, value).toString()).toBe(after);
  });

  it('a page change writes the offset', () => {
    expect(withOffset(new URLSearchParams('kind=text'), 24).toString()).toBe('kind=text&offset=24');
  });
});

describe('paging', () => {
  it.each([
    [24, 30, { from: 25, to: 30, page: 2, previous: 0, next: null }],
    [0, 30, { from: 1, to: 24, page: 1, previous: null, next: 24 }],
    [0, 24, { from: 1, to: 24, page: 1, previous: null, next: null }],
    [48, 30, { from: 0, to: 30, page: 3, previous: 24, next: null }],
    [10, 100, { from: 11, to: 34, page: 1, previous: 0, next: 34 }],
  ])('offset %d of %d', (offset, total, expected) => {
    expect(paging(offset, total)).toEqual(expected);
  });
});
