import { afterEach, describe, expect, it, vi } from 'vitest';

import { enabledBrowserExtensions } from './enabledExtensions';

function answer(status: number, body: unknown) {
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => new Response(JSON.stringify(body), { status })),
  );
}

const record = (id: string, enabled: boolean) => ({
  id,
  name: id,
  version: '1.0',
  extensionId: id,
  sizeBytes: 10,
  enabled,
  sha256: 'a'.repeat(64),
  downloadUrl: `https://example.test/${id}.zip`,
});

afterEach(() => vi.unstubAllGlobals());

describe('enabled extensions for an account start', () => {
  it('keeps the enabled records unchanged', async () => {
    answer(200, { items: [record('a', true), record('b', false), record('c', true)] });
    await expect(enabledBrowserExtensions()).resolves.toEqual([record('a', true), record('c', true)]);
  });

  it.each([404, 503])('reads a %i answer (no extension support) as no extensions', async (status) => {
    answer(status, { message: 'off' });
    await expect(enabledBrowserExtensions()).resolves.toEqual([]);
  });

  it.each([403, 500])('fails the start on a %i answer', async (status) => {
    answer(status, { message: '插件列表不可用' });
    await expect(enabledBrowserExtensions()).rejects.toThrow('插件列表不可用');
  });
});
