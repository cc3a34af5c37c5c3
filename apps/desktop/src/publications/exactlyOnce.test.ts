import { beforeEach, describe, expect, it } from 'vitest';

import { ApiError } from '../api/client';
import { publicationRequestKey } from '../foundation/storage';
import { sessionRequestStore, submitOnce } from './exactlyOnce';

const KEY = publicationRequestKey('c1', 3, 'conn', 'asset');

type Request = { idempotencyKey: string };

/** A service that answers each send with the next scripted answer and records what it was sent. */
function service(...answers: (Error | 'ok')[]) {
  const sent: Request[] = [];
  return {
    sent,
    send: async (request: Request) => {
      sent.push(request);
      const answer = answers.shift();
      if (answer instanceof Error) throw answer;
      return { id: 'p1' };
    },
  };
}

let made = 0;
const build = (): Request => ({ idempotencyKey: `key-${++made}` });

describe('exactly-once publication submission', () => {
  beforeEach(() => {
    sessionStorage.clear();
    made = 0;
  });

  it.each<[string, Error, 'refused' | 'unconfirmed', boolean]>([
    ['no answer', new TypeError('Failed to fetch'), 'unconfirmed', true],
    ['408', new ApiError('timeout', 408), 'unconfirmed', true],
    ['500', new ApiError('server', 500), 'unconfirmed', true],
    ['502', new ApiError('gateway', 502), 'unconfirmed', true],
    ['400', new ApiError('bad', 400), 'refused', false],
    ['401', new ApiError('auth', 401), 'refused', false],
    ['403', new ApiError('forbidden', 403), 'refused', false],
    ['404', new ApiError('gone', 404), 'refused', false],
    ['409', new ApiError('stale', 409), 'refused', false],
    ['422', new ApiError('unusable', 422), 'refused', false],
    ["the service's 429", new ApiError('busy', 429), 'unconfirmed', true],
    ["a proxy's 503 page", new ApiError('', 503, false), 'unconfirmed', true],
    ["a proxy's 404 page", new ApiError('', 404, false), 'unconfirmed', true],
    ["a proxy's 403 page", new ApiError('', 403, false), 'unconfirmed', true],
  ])('a failure with %s', async (_, failure, kind, kept) => {
    const store = sessionRequestStore();
    const { send } = service(failure);
    const outcome = await submitOnce(store, KEY, build, send);
    expect(outcome.kind).toBe(kind);
    expect(sessionStorage.getItem(KEY) !== null).toBe(kept);
  });

  it('retries after failures and a reload resend the first request and clear it on success', async () => {
    const { sent, send } = service(new TypeError('Failed to fetch'), new ApiError('server', 503), 'ok');
    await submitOnce(sessionRequestStore(), KEY, build, send);
    await submitOnce(sessionRequestStore(), KEY, build, send);
    // A reload: a fresh store over the same session storage.
    const outcome = await submitOnce(sessionRequestStore(), KEY, build, send);
    expect(outcome).toEqual({ kind: 'submitted', publication: { id: 'p1' } });
    expect(sent.map((request) => request.idempotencyKey)).toEqual(['key-1', 'key-1', 'key-1']);
    expect(sessionStorage.getItem(KEY)).toBeNull();
  });

  it('after a definite refusal the next submission is a new request', async () => {
    const { sent, send } = service(new ApiError('unusable', 422), 'ok');
    await submitOnce(sessionRequestStore(), KEY, build, send);
    await submitOnce(sessionRequestStore(), KEY, build, send);
    expect(sent.map((request) => request.idempotencyKey)).toEqual(['key-1', 'key-2']);
  });

  it('targets do not share a request', async () => {
    const { sent, send } = service(new TypeError('x'), new TypeError('x'));
    await submitOnce(sessionRequestStore(), KEY, build, send);
    await submitOnce(sessionRequestStore(), publicationRequestKey('c1', 3, 'conn', 'asset', 'instagram'), build, send);
    await submitOnce(sessionRequestStore(), publicationRequestKey('c1', 4, 'conn', 'asset'), build, send);
    expect(sent.map((request) => request.idempotencyKey)).toEqual(['key-1', 'key-2', 'key-3']);
  });

  it('an unreadable stored entry is replaced by a new request', async () => {
    sessionStorage.setItem(KEY, '{not json');
    const { sent, send } = service('ok');
    await submitOnce(sessionRequestStore(), KEY, build, send);
    expect(sent).toEqual([{ idempotencyKey: 'key-1' }]);
  });
});
