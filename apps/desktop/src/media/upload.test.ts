import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { API_BASE_URL } from '../foundation/config';
import { MEDIA_SIZE_REFUSAL, refusedBySize } from './mediaItem';
import { transferPercent } from './transfer';
import { uploadMedia } from './upload';

// The service as these tests script it: answers per "METHOD path", in order.
type Answer = { status: number; json?: unknown };
let answers: Map<string, Answer[]>;
let sent: Array<{ key: string; body: unknown }>;

// The transfer's outcome: a status, a network failure, the time limit, or held until aborted.
type TransferOutcome = number | 'network' | 'timeout' | 'hold';
let transfers: TransferOutcome[];
let transferred: Array<{ method: string; url: string; headers: Record<string, string>; body: unknown }>;

class FakeXhr {
  upload: { onprogress: ((event: { loaded: number; total: number; lengthComputable: boolean }) => void) | null } = {
    onprogress: null,
  };
  status = 0;
  timeout = 0;
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  ontimeout: (() => void) | null = null;
  onabort: (() => void) | null = null;
  private request = { method: '', url: '', headers: {} as Record<string, string> };
  open(method: string, url: string) {
    this.request.method = method;
    this.request.url = url;
  }
  setRequestHeader(name: string, value: string) {
    this.request.headers[name] = value;
  }
  abort() {
    this.onabort?.();
  }
  send(body: Blob) {
    transferred.push({ ...this.request, body });
    const outcome = transfers.shift() ?? 200;
    if (outcome === 'hold') return;
    this.upload.onprogress?.({ loaded: body.size / 2, total: body.size, lengthComputable: true });
    this.upload.onprogress?.({ loaded: body.size, total: body.size, lengthComputable: true });
    queueMicrotask(() => {
      if (outcome === 'network') this.onerror?.();
      else if (outcome === 'timeout') this.ontimeout?.();
      else {
        this.status = outcome;
        this.onload?.();
      }
    });
  }
}

function serve(key: string, ...list: Answer[]) {
  answers.set(key, [...(answers.get(key) ?? []), ...list]);
}

const media = (id: string, status: string) => ({ id, kind: 'image', name: 'a.png', size: 3, mimeType: 'image/png', status });
const transfer = { method: 'PUT', url: 'https://storage.test/put/1', headers: { 'Content-Type': 'image/png', 'x-sig': 's' } };

beforeEach(() => {
  answers = new Map();
  sent = [];
  transfers = [];
  transferred = [];
  vi.stubGlobal('XMLHttpRequest', FakeXhr);
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    const key = `${init.method ?? 'GET'} ${url.slice(API_BASE_URL.length)}`;
    sent.push({ key, body: init.body ? JSON.parse(String(init.body)) : undefined });
    const answer = answers.get(key)?.shift() ?? { status: 404, json: { message: `no answer for ${key}` } };
    return new Response(JSON.stringify(answer.json ?? {}), { status: answer.status });
  });
});
afterEach(() => vi.unstubAllGlobals());

const png = () => new File(['abc'], 'a.png', { type: 'image/png' });
const ABC_SHA256 = 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad';

describe('uploadMedia', () => {
  it('starts with the media id, name, size and digest, transfers, then completes', async () => {
    serve('POST /content-media/uploads', { status: 200, json: { media: media('m1', 'uploading'), transfer, uploadId: 'u1' } });
    serve('POST /content-media/m1/complete', { status: 200, json: media('m1', 'ready') });
    const progress: number[] = [];
    const file = png();
    await expect(uploadMedia(file, (p) => progress.push(p), undefined, 'm1')).resolves.toMatchObject({ status: 'ready' });
    expect(sent).toEqual([
      { key: 'POST /content-media/uploads', body: { id: 'm1', name: 'a.png', size: 3, digest: ABC_SHA256 } },
      { key: 'POST /content-media/m1/complete', body: { uploadId: 'u1' } },
    ]);
    expect(transferred).toEqual([{ method: 'PUT', url: transfer.url, headers: transfer.headers, body: file }]);
    // Never 100 while bytes are still going out; 100 once the service confirms.
    expect(progress).toEqual([50, 99, 100, 100]);
  });

  it('transfers nothing when the service already stores the file', async () => {
    serve('POST /content-media/uploads', { status: 200, json: { media: media('old', 'ready') } });
    const progress: number[] = [];
    await expect(uploadMedia(png(), (p) => progress.push(p), undefined, 'm1')).resolves.toMatchObject({ id: 'old' });
    expect(transferred).toEqual([]);
    expect(progress).toEqual([100]);
  });

  it.each<[string, Answer]>([
    ["the service's 500", { status: 500, json: { message: '稍后再试' } }],
    ["the service's 429", { status: 429, json: { message: '请求过于频繁' } }],
    ["a proxy's 503 page", { status: 503 }],
    ["a proxy's 404 page", { status: 404 }],
    ["a proxy's 422 page", { status: 422 }],
  ])('after a completion failed with %s repeats only the completion', async (_, failure) => {
    serve('POST /content-media/uploads', { status: 200, json: { media: media('m1', 'uploading'), transfer, uploadId: 'u1' } });
    serve('POST /content-media/m1/complete', failure, { status: 200, json: media('m1', 'ready') });
    const file = png();
    await expect(uploadMedia(file, undefined, undefined, 'm1')).rejects.toThrow();
    await expect(uploadMedia(file, undefined, undefined, 'm1')).resolves.toMatchObject({ status: 'ready' });
    expect(sent.map((s) => s.key)).toEqual([
      'POST /content-media/uploads',
      'POST /content-media/m1/complete',
      'POST /content-media/m1/complete',
    ]);
    expect(transferred).toHaveLength(1);
  });

  it.each([404, 422])('after a completion refused with %i starts a new transfer of the same media', async (status) => {
    serve(
      'POST /content-media/uploads',
      { status: 200, json: { media: media('m1', 'uploading'), transfer, uploadId: 'u1' } },
      { status: 200, json: { media: media('m1', 'uploading'), transfer, uploadId: 'u2' } },
    );
    serve('POST /content-media/m1/complete', { status, json: { message: '上传不存在' } }, { status: 200, json: media('m1', 'ready') });
    const file = png();
    await expect(uploadMedia(file, undefined, undefined, 'm1')).rejects.toThrow('上传不存在');
    await expect(uploadMedia(file, undefined, undefined, 'm1')).resolves.toMatchObject({ status: 'ready' });
    expect(sent.map((s) => [s.key, s.body])).toEqual([
      ['POST /content-media/uploads', expect.objectContaining({ id: 'm1' })],
      ['POST /content-media/m1/complete', { uploadId: 'u1' }],
      ['POST /content-media/uploads', expect.objectContaining({ id: 'm1' })],
      ['POST /content-media/m1/complete', { uploadId: 'u2' }],
    ]);
    expect(transferred).toHaveLength(2);
  });

  it('the memory belongs to the file object: another object of the same bytes starts anew', async () => {
    serve(
      'POST /content-media/uploads',
      { status: 200, json: { media: media('m1', 'uploading'), transfer, uploadId: 'u1' } },
      { status: 200, json: { media: media('m2', 'uploading'), transfer, uploadId: 'u2' } },
    );
    serve('POST /content-media/m1/complete', { status: 500 });
    serve('POST /content-media/m2/complete', { status: 200, json: media('m2', 'ready') });
    await expect(uploadMedia(png(), undefined, undefined, 'm1')).rejects.toThrow('请求失败（500）');
    await expect(uploadMedia(png(), undefined, undefined, 'm2')).resolves.toMatchObject({ id: 'm2' });
    expect(transferred).toHaveLength(2);
  });

  it.each<[string, TransferOutcome, string]>([
    ['a refused address', 403, '上传地址已过期或无效，请重试'],
    ['another status', 500, '素材上传失败（500），请重试'],
    ['a network failure', 'network', '网络异常，上传失败，请重试'],
    ['the time limit', 'timeout', '上传超时，请重试'],
  ])('a transfer ended by %s fails with its text and completes nothing', async (_, outcome, text) => {
    serve('POST /content-media/uploads', { status: 200, json: { media: media('m1', 'uploading'), transfer, uploadId: 'u1' } });
    transfers = [outcome];
    await expect(uploadMedia(png(), undefined, undefined, 'm1')).rejects.toThrow(text);
    expect(sent.map((s) => s.key)).toEqual(['POST /content-media/uploads']);
  });

  it.each([
    ['without a transfer', { media: media('m1', 'uploading'), uploadId: 'u1' }],
    ['without an upload id', { media: media('m1', 'uploading'), transfer }],
  ])('refuses a start answer %s', async (_, json) => {
    serve('POST /content-media/uploads', { status: 200, json });
    await expect(uploadMedia(png(), undefined, undefined, 'm1')).rejects.toThrow('上传响应无效，请重试');
    expect(transferred).toEqual([]);
  });

  it('a cancel during the transfer aborts it with the cancel error; a cancelled signal asks nothing', async () => {
    serve('POST /content-media/uploads', { status: 200, json: { media: media('m1', 'uploading'), transfer, uploadId: 'u1' } });
    transfers = ['hold'];
    const controller = new AbortController();
    const running = uploadMedia(png(), undefined, controller.signal, 'm1');
    await vi.waitFor(() => expect(transferred).toHaveLength(1));
    controller.abort();
    await expect(running).rejects.toMatchObject({ name: 'AbortError', message: '上传已取消' });

    sent = [];
    await expect(uploadMedia(png(), undefined, controller.signal, 'm2')).rejects.toMatchObject({ name: 'AbortError' });
    expect(sent).toEqual([]);
  });

  it.each([
    ['an empty PDF', new File([], 'a.pdf', { type: 'application/pdf' })],
    ['a PNG of 20 MiB and one byte', new File([new Uint8Array(20 * 1024 * 1024 + 1)], 'big.png', { type: 'image/png' })],
  ])('refuses %s before any request', async (_, file) => {
    await expect(uploadMedia(file)).rejects.toThrow(MEDIA_SIZE_REFUSAL);
    expect(sent).toEqual([]);
  });
});

describe('size rules', () => {
  const MiB = 1024 * 1024;
  it.each([
    [{ size: 0, type: 'application/pdf' }, true],
    [{ size: 20 * MiB, type: 'image/png' }, false],
    [{ size: 20 * MiB + 1, type: 'image/png' }, true],
    [{ size: 100 * MiB, type: 'video/mp4' }, false],
    [{ size: 100 * MiB + 1, type: 'video/mp4' }, true],
    [{ size: 50 * MiB, type: 'application/pdf' }, false],
  ])('%o refused: %s', (file, refused) => {
    expect(refusedBySize(file)).toBe(refused);
  });

  it.each([
    [0, 100, 0],
    [50, 100, 50],
    [995, 1000, 99],
    [1000, 1000, 99],
  ])('%i of %i bytes sent reads %i%%', (sentBytes, total, percent) => {
    expect(transferPercent(sentBytes, total)).toBe(percent);
  });
});
