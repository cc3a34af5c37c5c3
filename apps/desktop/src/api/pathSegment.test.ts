import { describe, expect, it } from 'vitest';

import { accountsApi } from './service';
import { pathSegment } from './pathSegment';

describe('path segments', () => {
  it.each([
    ['3f0c6a9e-0d8e-4a7c-9a55-1f2b3c4d5e6f', '3f0c6a9e-0d8e-4a7c-9a55-1f2b3c4d5e6f'],
    ['../auth/logout', '..%2Fauth%2Flogout'],
    ['a?b#c', 'a%3Fb%23c'],
    ['100%', '100%25'],
    ['名字', '%E5%90%8D%E5%AD%97'],
    ['...', '...'],
  ])('%s is one segment', (id, segment) => {
    expect(pathSegment(id)).toBe(segment);
  });

  it.each(['', '.', '..'])('%j is refused', (id) => {
    expect(() => pathSegment(id)).toThrow('请求地址无效');
  });

  it('percent text is encoded, never read as a dot', () => {
    expect(pathSegment('%2e%2e')).toBe('%252e%252e');
  });

  it('an account read stays under /accounts', async () => {
    const asked: string[] = [];
    globalThis.fetch = (async (url: string) => {
      asked.push(url);
      return new Response('{}', { status: 200, headers: { 'content-type': 'application/json' } });
    }) as typeof fetch;
    await accountsApi.get('../auth/logout');
    expect(new URL(asked[0]).pathname).toBe('/api/v1/accounts/..%2Fauth%2Flogout');
  });
});
