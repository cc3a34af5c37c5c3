import { afterEach, describe, expect, it, vi } from 'vitest';

import { API_BASE_URL } from '../foundation/config';
import { fetchMediaAsset } from './fetchMediaAsset';
import { AGENT_MESSAGES } from './messages';

const ID = '0B7F3C2E-4444-4a4a-8a8a-000000000004';
const BASE = API_BASE_URL;
const FILE = 'https://files.test/photo';

interface Served {
  status?: number;
  type?: string;
  body?: BodyInit | null;
  length?: string;
}

/** The service's access answer, then the file as given. */
function serving(file: Served, accessStatus = 200) {
  const seen: { url: string; init?: RequestInit }[] = [];
  const fetchFn = (async (url: string, init?: RequestInit) => {
    seen.push({ url, init });
    if (url.startsWith(BASE)) {
      return new Response(JSON.stringify({ url: FILE }), { status: accessStatus });
    }
    const headers = new Headers();
    if (file.type !== undefined) headers.set('Content-Type', file.type);
    if (file.length !== undefined) headers.set('Content-Length', file.length);
    return new Response(file.body ?? null, { status: file.status ?? 200, headers });
  }) as typeof fetch;
  return { fetchFn, seen };
}

const fetchWith = (file: Served, accessStatus = 200, active = async () => undefined) => {
  const { fetchFn, seen } = serving(file, accessStatus);
  vi.stubGlobal('fetch', fetchFn);
  return { answer: fetchMediaAsset(ID, { token: 'tok', active }), seen };
};

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('a library media file for an upload', () => {
  it('becomes a data URL named by the id, fetched with the token and the file without credentials', async () => {
    const { answer, seen } = fetchWith({ type: 'video/quicktime; x', body: new Uint8Array([1, 2, 3]) });
    await expect(answer).resolves.toEqual({ dataUrl: 'data:video/quicktime;base64,AQID', filename: `${ID}.mov` });
    expect(seen[0].url).toBe(`${BASE}/content-media/${ID}`);
    expect(new Headers(seen[0].init?.headers).get('Authorization')).toBe('Bearer tok');
    expect(seen[1].init?.credentials).toBe('omit');
  });

  it.each<[string, Served, number, string]>([
    ['access refused', {}, 403, '无法读取素材（403），请确认当前团队有权访问'],
    ['the file missing', { status: 404, type: 'image/png', body: 'x' }, 200, AGENT_MESSAGES.mediaDownloadFailed],
    ['a type outside the list', { type: 'text/plain', body: 'x' }, 200, AGENT_MESSAGES.mediaTypeUnsupported],
    ['an image declared one byte over 20 MiB', { type: 'image/png', body: 'x', length: '20971521' }, 200, AGENT_MESSAGES.mediaTooLarge],
    ['an empty body', { type: 'image/png', body: '' }, 200, AGENT_MESSAGES.mediaEmptyOrTooLarge],
  ])('fails for %s', async (_name, file, accessStatus, message) => {
    await expect(fetchWith(file, accessStatus).answer).rejects.toThrow(message);
  });

  it('refuses an id that is not a UUID before any request', async () => {
    const { fetchFn, seen } = serving({});
    vi.stubGlobal('fetch', fetchFn);
    await expect(fetchMediaAsset('not-a-uuid', { token: 'tok', active: async () => undefined })).rejects.toThrow(
      AGENT_MESSAGES.mediaIdInvalid,
    );
    expect(seen).toEqual([]);
  });

  it('stops a transfer under way when the request stops being active', async () => {
    vi.useFakeTimers();
    let stillActive = true;
    const active = async () => {
      if (!stillActive) throw new Error(AGENT_MESSAGES.inactive);
    };
    // A file whose body never ends until the transfer is aborted.
    const fetchFn = (async (url: string, init?: RequestInit) => {
      if (url.startsWith(BASE)) return new Response(JSON.stringify({ url: FILE }));
      const body = new ReadableStream<Uint8Array>({
        start(controller) {
          controller.enqueue(new Uint8Array([1]));
          init?.signal?.addEventListener('abort', () => controller.error(init.signal?.reason));
        },
      });
      return new Response(body, { headers: { 'Content-Type': 'image/png' } });
    }) as typeof fetch;
    vi.stubGlobal('fetch', fetchFn);
    const answer = fetchMediaAsset(ID, { token: 'tok', active });
    const settled = answer.catch((failure: Error) => failure.message);
    await vi.advanceTimersByTimeAsync(600);
    stillActive = false;
    await vi.advanceTimersByTimeAsync(250);
    await expect(settled).resolves.toBe(AGENT_MESSAGES.inactive);
    expect(vi.getTimerCount()).toBe(0);
  });
});
