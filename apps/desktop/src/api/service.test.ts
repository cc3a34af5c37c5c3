import { afterEach, describe, expect, it, vi } from 'vitest';

import { API_BASE_URL } from '../foundation/config';
import { accountListPath, browserExtensionsApi, leasesApi } from './service';

afterEach(() => vi.unstubAllGlobals());

describe('shared service operations', () => {
  it.each([
    [{}, '/accounts'],
    [{ archived: false, includeDescendants: true, ungrouped: false }, '/accounts'],
    [{ includeDescendants: false }, '/accounts?includeDescendants=false'],
    [
      { archived: true, limit: 50, cursor: 'c1', search: '张 三', groupId: 'g', ungrouped: true },
      '/accounts?archived=true&limit=50&cursor=c1&search=%E5%BC%A0+%E4%B8%89&groupId=g&ungrouped=true',
    ],
  ])('lists accounts with %j at %s', (query, path) => {
    expect(accountListPath(query)).toBe(path);
  });

  it('percent-encodes extension ids and bounds the lease heartbeat by a timeout signal', async () => {
    const sent: Array<[string, RequestInit]> = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string, init: RequestInit) => {
        sent.push([url, init]);
        return new Response(null, { status: 204 });
      }),
    );
    await browserExtensionsApi.remove('a/b c');
    await leasesApi.heartbeat({ accountId: 'acc', leaseId: 'l1', sessionId: 's1', deviceId: 'd1', fencingToken: 3 });
    expect(sent[0][0]).toBe(`${API_BASE_URL}/browser-extensions/a%2Fb%20c`);
    expect(sent[0][1].method).toBe('DELETE');
    expect(sent[1][0]).toBe(`${API_BASE_URL}/accounts/acc/leases/l1/heartbeat`);
    expect(sent[1][1].signal).toBeInstanceOf(AbortSignal);
  });
});
