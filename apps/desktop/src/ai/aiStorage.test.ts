import { afterEach, describe, expect, it, vi } from 'vitest';

import { mediaPendingKey } from '../foundation/storage';
import { aiSessionId, pendingOperation } from './aiStorage';

afterEach(() => {
  vi.restoreAllMocks();
  window.localStorage.clear();
});

describe('stored AI state', () => {
  const request = {
    modelId: 'm',
    idempotencyKey: 'k',
    prompt: 'p',
    images: 1,
    size: '',
    quality: '',
    metadata: { source: 'media_library' as const },
  };

  it.each([
    ['a stored request', JSON.stringify(request), request],
    ['text that is no JSON', '{', null],
    ['JSON without an idempotency key', JSON.stringify({ modelId: 'm', prompt: 'p' }), null],
  ])('the pending studio request from %s', (_, stored, expected) => {
    window.localStorage.setItem(mediaPendingKey('o:u'), stored);
    expect(pendingOperation.read('o:u')).toEqual(expected);
    expect(pendingOperation.read('o:other')).toBeNull();
  });

  it('a malformed session id is replaced and kept; a valid one is reused', () => {
    window.localStorage.setItem('ostrelin.content-ai.session:o:u:c1', 'not-a-session');
    const fresh = aiSessionId('o:u', 'c1');
    expect(fresh).toMatch(/^[0-9a-f-]{36}$/);
    expect(aiSessionId('o:u', 'c1')).toBe(fresh);
  });

  it('a storage that refuses every access reads as empty and drops writes', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(pendingOperation.read('o:u')).toBeNull();
    expect(() => pendingOperation.write('o:u', request)).not.toThrow();
    expect(aiSessionId('o:u', null)).toMatch(/^[0-9a-f-]{36}$/);
  });
});
