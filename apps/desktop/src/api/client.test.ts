import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { API_BASE_URL } from '../foundation/config';
import { errorMessage } from '../foundation/errorMessage';
import { PAGE_EVENTS, STORAGE_KEYS, tokenStore } from '../foundation/storage';
import { ApiError, REQUEST_TIME_LIMIT_MS, request, type RequestOptions } from './client';

type Answer = { status: number; body?: string };

// A fetch stand-in that records each request and answers from a script.
function serve(...answers: Answer[]) {
  const sent: Array<{ url: string; init: RequestInit }> = [];
  const fetchMock = vi.fn(async (url: string, init: RequestInit) => {
    sent.push({ url, init });
    const answer = answers.shift() ?? { status: 200, body: '{}' };
    return new Response(answer.status === 204 ? null : (answer.body ?? ''), { status: answer.status });
  });
  vi.stubGlobal('fetch', fetchMock);
  return sent;
}

let unauthorized = 0;
const countUnauthorized = () => void unauthorized++;

beforeEach(() => {
  localStorage.clear();
  unauthorized = 0;
  window.addEventListener(PAGE_EVENTS.unauthorized, countUnauthorized);
});
afterEach(() => {
  window.removeEventListener(PAGE_EVENTS.unauthorized, countUnauthorized);
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('service request', () => {
  it('adds the base address, the bearer token and the JSON type of a text body', async () => {
    tokenStore.save({ token: 't1' });
    const sent = serve({ status: 200, body: '{"id":1}' });
    await expect(request('/accounts', { method: 'POST', body: '{}' })).resolves.toEqual({ id: 1 });
    const headers = new Headers(sent[0].init.headers);
    expect(sent[0].url).toBe(`${API_BASE_URL}/accounts`);
    expect(headers.get('Authorization')).toBe('Bearer t1');
    expect(headers.get('Content-Type')).toBe('application/json');
  });

  it('leaves the type of a multipart form to the browser and sends no token when signed out', async () => {
    const sent = serve({ status: 200, body: '{}' });
    const form = new FormData();
    form.append('file', new Blob(['x']));
    await request('/browser-extensions', { method: 'POST', body: form });
    const headers = new Headers(sent[0].init.headers);
    expect(headers.has('Content-Type')).toBe(false);
    expect(headers.has('Authorization')).toBe(false);
  });

  it('finishes a 204 answer with no value', async () => {
    serve({ status: 204 });
    await expect(request('/auth/logout', { method: 'POST' })).resolves.toBeUndefined();
  });

  it('fails on a success whose body is not JSON with an empty message, so the page shows its own text', async () => {
    serve({ status: 200, body: 'not json' });
    await expect(request('/x')).rejects.toMatchObject({ name: 'ApiError', message: '', status: 200 });
  });

  it.each([
    [{ status: 409, body: '{"message":"版本冲突"}' }, '版本冲突'],
    [{ status: 400, body: '{"message":""}' }, ''],
    [{ status: 400, body: '{"message":null}' }, '请求失败（400）'],
    [{ status: 502, body: '<html>bad gateway</html>' }, '请求失败（502）'],
    [{ status: 500, body: '' }, '请求失败（500）'],
  ])('turns the failed answer %j into an ApiError with message %j', async (answer, message) => {
    serve(answer);
    const error = await request('/x').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ name: 'ApiError', message, status: answer.status });
  });

  it('signs out on a 401 for the stored token', async () => {
    tokenStore.save({ token: 't1' });
    serve({ status: 401, body: '{"message":"登录已失效"}' });
    await expect(request('/auth/me')).rejects.toMatchObject({ status: 401, message: '登录已失效' });
    expect(localStorage.getItem(STORAGE_KEYS.authToken)).toBeNull();
    expect(unauthorized).toBe(1);
  });

  it('leaves storage alone on a 401 for a request sent without a token', async () => {
    serve({ status: 401, body: '{}' });
    await expect(request('/auth/login', { method: 'POST', body: '{}' })).rejects.toMatchObject({ status: 401 });
    expect(unauthorized).toBe(0);
  });

  it('keeps a newer session when a late 401 answers a request sent with an older token', async () => {
    tokenStore.save({ token: 'old' });
    let answer: (r: Response) => void = () => undefined;
    vi.stubGlobal(
      'fetch',
      vi.fn(() => new Promise<Response>((resolve) => (answer = resolve))),
    );
    const pending = request('/accounts').catch((e: unknown) => e);
    await vi.waitFor(() => expect(fetch).toHaveBeenCalled());
    tokenStore.save({ token: 'new' });
    answer(new Response('{}', { status: 401 }));
    expect(await pending).toBeInstanceOf(ApiError);
    expect(tokenStore.read()).toBe('new');
    expect(unauthorized).toBe(0);
  });

  it('passes network failures and aborts through unchanged', async () => {
    const failure = new TypeError('Failed to fetch');
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => Promise.reject(failure)),
    );
    await expect(request('/x')).rejects.toBe(failure);
  });

  // A service that never answers: each request ends when its time limit fires.
  it.each<[string, RequestOptions, number | null]>([
    ['a request without a limit of its own', {}, REQUEST_TIME_LIMIT_MS],
    ['a public request', { anonymous: true }, REQUEST_TIME_LIMIT_MS],
    ["a caller's own limit", { timeoutMs: 20_000 }, 20_000],
    ['an upload', { method: 'POST', body: new FormData() }, null],
  ])('gives up on %s after its time limit', async (_case, options, limit) => {
    const limits: number[] = [];
    let fire = () => {};
    vi.spyOn(AbortSignal, 'timeout').mockImplementation((milliseconds) => {
      limits.push(milliseconds);
      const controller = new AbortController();
      fire = () => controller.abort(new DOMException('The operation timed out.', 'TimeoutError'));
      return controller.signal;
    });
    const unanswered = vi.fn(
      (_url: string, init: RequestInit) =>
        new Promise<Response>((_resolve, reject) => init.signal?.addEventListener('abort', () => reject(init.signal?.reason))),
    );
    vi.stubGlobal('fetch', unanswered);
    tokenStore.save({ token: 'token' });
    const answer = request('/x', options);
    await vi.waitFor(() => expect(unanswered).toHaveBeenCalled());
    expect(limits).toEqual(limit === null ? [] : [limit]);
    if (limit === null) {
      expect(unanswered.mock.calls[0]?.[1].signal).toBeUndefined();
      return;
    }
    fire();
    // A signed-in request fails with the browser's time-out, a public one as a request without an answer.
    await expect(answer).rejects.toSatisfy((error) =>
      options.anonymous || options.timeoutMs !== undefined
        ? error instanceof ApiError && error.status === 0
        : error instanceof DOMException && error.name === 'TimeoutError',
    );
  });
});

describe('a failed request as the text shown for it', () => {
  it("is the service's own message", () => {
    expect(errorMessage(new ApiError('内容不存在', 404))).toBe('内容不存在');
  });
});
