import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { ApiError } from '../../api/client';
import { PAGE_EVENTS, tokenStore } from '../../foundation/storage';
import { readAutomationRunAsset } from './runAsset';

interface Call {
  url: string;
  init: RequestInit;
}

let calls: Call[];

function serve(describe: () => Response, file: () => Response = () => new Response(new Uint8Array([1, 2, 3]))) {
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      calls.push({ url, init });
      return url.includes('/assets/') ? describe() : file();
    }),
  );
}

const described =
  (fields: Record<string, unknown>, status = 200) =>
  () =>
    new Response(JSON.stringify(fields), { status, headers: { 'Content-Type': 'application/json' } });

const asset = (size: unknown) => ({ size, downloadUrl: 'https://files.example/a', mimeType: 'image/png', filename: 'a.png' });

beforeEach(() => {
  calls = [];
  tokenStore.save({ token: 't1' });
});

afterEach(() => {
  vi.unstubAllGlobals();
  tokenStore.remove();
});

describe('readAutomationRunAsset', () => {
  it('reads the described file as a data URL of its type, fetched without credentials', async () => {
    serve(described(asset(3)));
    await expect(readAutomationRunAsset('r 1', 'm/1')).resolves.toEqual({
      dataUrl: 'data:image/png;base64,AQID',
      filename: 'a.png',
    });
    expect(calls[0].url).toMatch(/\/automation\/runs\/r%201\/assets\/m%2F1$/);
    expect(new Headers(calls[0].init.headers).get('Authorization')).toBe('Bearer t1');
    expect(calls[1]).toMatchObject({ url: 'https://files.example/a', init: { credentials: 'omit' } });
  });

  it('accepts 20,000,000 bytes', async () => {
    serve(described(asset(20_000_000)), () => new Response(new Uint8Array(20_000_000)));
    const read = await readAutomationRunAsset('r1', 'm1');
    expect(read.dataUrl.length).toBe('data:image/png;base64,'.length + Math.ceil(20_000_000 / 3) * 4);
  });

  it.each([[20_000_001], [0], [undefined], ['12']])('refuses a size of %j before the download', async (size) => {
    serve(described(asset(size)));
    await expect(readAutomationRunAsset('r1', 'm1')).rejects.toThrow('素材文件必须非空且不能超过 20 MB');
    expect(calls).toHaveLength(1);
  });

  it('stops reading a file that grows past 20 MB', async () => {
    let pulled = 0;
    let cancelled = false;
    const endless = new ReadableStream<Uint8Array>({
      pull(controller) {
        pulled += 1;
        if (pulled > 30) controller.close();
        else controller.enqueue(new Uint8Array(1_000_000));
      },
      cancel() {
        cancelled = true;
      },
    });
    serve(described(asset(3)), () => new Response(endless));
    await expect(readAutomationRunAsset('r1', 'm1')).rejects.toThrow('素材文件必须非空且不能超过 20 MB');
    expect(cancelled).toBe(true);
    expect(pulled).toBeLessThanOrEqual(22);
  });

  it('holds the downloaded file to the same rule', async () => {
    serve(described(asset(3)), () => new Response(new Uint8Array(0)));
    await expect(readAutomationRunAsset('r1', 'm1')).rejects.toThrow('素材文件必须非空且不能超过 20 MB');
  });

  it.each([
    ["the service's message", described({ message: '素材不存在' }, 404), '素材不存在', 404],
    ['the fallback', () => new Response('oops', { status: 500 }), '素材读取失败，请重新选择素材', 500],
  ])('a failing description gives %s as an ApiError', async (_, answer, message, status) => {
    serve(answer);
    const error = await readAutomationRunAsset('r1', 'm1').catch((failure: unknown) => failure);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ message, status });
  });

  it('a failing download gives its own message', async () => {
    serve(described(asset(3)), () => new Response('', { status: 403 }));
    await expect(readAutomationRunAsset('r1', 'm1')).rejects.toThrow('素材下载失败，请重试');
  });

  it('sends no Authorization header without a token', async () => {
    tokenStore.remove();
    serve(described(asset(3)));
    await readAutomationRunAsset('r1', 'm1');
    expect(new Headers(calls[0].init.headers).has('Authorization')).toBe(false);
  });

  it('a 401 signs out only the token it carried', async () => {
    const signedOut = vi.fn();
    window.addEventListener(PAGE_EVENTS.unauthorized, signedOut);
    serve(() => {
      tokenStore.save({ token: 't2' });
      return new Response('{}', { status: 401 });
    });
    await expect(readAutomationRunAsset('r1', 'm1')).rejects.toMatchObject({ status: 401 });
    expect(tokenStore.read()).toBe('t2');
    expect(signedOut).not.toHaveBeenCalled();

    serve(() => new Response('{}', { status: 401 }));
    await expect(readAutomationRunAsset('r1', 'm1')).rejects.toMatchObject({ status: 401 });
    expect(tokenStore.read()).toBeNull();
    expect(signedOut).toHaveBeenCalledTimes(1);
    window.removeEventListener(PAGE_EVENTS.unauthorized, signedOut);
  });
});
