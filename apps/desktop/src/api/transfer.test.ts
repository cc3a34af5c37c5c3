import { afterEach, describe, expect, it, vi } from 'vitest';

import { download, DownloadRefused, DownloadTooLarge, readDataUrl } from './transfer';

const ADDRESS = 'https://files.test/a';

/** A body of `chunks` pieces of `size` bytes that counts what was pulled and whether it was cancelled. */
function countedBody(chunks: number, size: number) {
  const seen = { pulled: 0, cancelled: false };
  const stream = new ReadableStream<Uint8Array>({
    pull(controller) {
      if (seen.pulled === chunks) controller.close();
      else {
        seen.pulled += 1;
        controller.enqueue(new Uint8Array(size));
      }
    },
    cancel() {
      seen.cancelled = true;
    },
  });
  return { stream, seen };
}

function serving(answer: () => Response) {
  const fetchFn = vi.fn(async (_url: string, _init?: RequestInit) => answer());
  vi.stubGlobal('fetch', fetchFn);
  return fetchFn;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('download of an outside address', () => {
  it('sends no credentials, referrer or cache and passes the signal', async () => {
    const fetchFn = serving(() => new Response('abc', { headers: { 'Content-Type': 'text/plain' } }));
    const signal = new AbortController().signal;
    const blob = await download(ADDRESS, 3, signal);
    expect(await blob.text()).toBe('abc');
    expect(blob.type).toBe('text/plain');
    expect(fetchFn).toHaveBeenCalledWith(ADDRESS, { credentials: 'omit', referrerPolicy: 'no-referrer', cache: 'no-store', signal });
  });

  it('refuses an answer that is not 2xx with its status', async () => {
    serving(() => new Response('gone', { status: 404 }));
    await expect(download(ADDRESS, 10)).rejects.toEqual(new DownloadRefused(404));
  });

  it.each([
    ['declared larger than the limit', { 'Content-Length': '3000' }, true, 0],
    ['streamed past the limit', {}, false, 3],
  ])('stops at a body %s without reading the rest', async (_name, headers, declared, pulledAtMost) => {
    const { stream, seen } = countedBody(1000, 1000);
    serving(() => new Response(stream, { headers }));
    const failure = await download(ADDRESS, 2500).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(DownloadTooLarge);
    expect(failure).toMatchObject({ declared });
    expect(seen.cancelled).toBe(true);
    expect(seen.pulled).toBeLessThanOrEqual(pulledAtMost + 1);
  });

  it('passes a failure without an answer through unchanged', async () => {
    const refused = new TypeError('Failed to fetch');
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => Promise.reject(refused)),
    );
    await expect(download(ADDRESS, 10)).rejects.toBe(refused);
  });
});

describe('data URL of a blob', () => {
  it('reads the bytes with their type', async () => {
    await expect(readDataUrl(new Blob([new Uint8Array([1, 2, 3])], { type: 'image/png' }))).resolves.toBe('data:image/png;base64,AQID');
  });

  it('fails as aborted when its signal has stopped it', async () => {
    const controller = new AbortController();
    controller.abort();
    await expect(readDataUrl(new Blob(['x']), controller.signal)).rejects.toMatchObject({ name: 'AbortError' });
  });
});
