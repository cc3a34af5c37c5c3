import { describe, expect, it } from 'vitest';

import { proxyConnection, readProxyList } from './proxyRecord';

describe('proxy records from the service', () => {
  it("a sparse record gets the connection record's defaults; a member without an id is dropped", () => {
    const { items } = readProxyList({ items: [{ id: 'p1' }, null, { type: 'http' }, { id: 'p2', type: null, port: '80' }] });
    expect(items.map((proxy) => proxy.id)).toEqual(['p1', 'p2']);
    expect(items[0]).toEqual({
      id: 'p1',
      revision: 1,
      type: '',
      host: '',
      port: 0,
      authType: 'none',
      username: null,
      password: null,
      expectedExit: null,
      accountCount: 0,
      updatedAt: '',
    });
    expect(proxyConnection(items[1])).toEqual({
      mode: 'proxy',
      profile_id: 'p2',
      revision: 1,
      proxy_type: '',
      host: '',
      port: 0,
      username: null,
      password: null,
    });
  });

  it('an answer that is no list gives no proxies', () => {
    expect(readProxyList({ items: 'x' }).items).toEqual([]);
    expect(readProxyList(null).items).toEqual([]);
  });
});
