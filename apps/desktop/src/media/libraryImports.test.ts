// @vitest-environment node
import { QueryClient } from '@tanstack/react-query';
import { describe, expect, it } from 'vitest';

import { ApiError } from '../api/client';
import { UnknownOutcome } from '../api/unknownOutcome';
import { held } from '../testing/held';
import { libraryImports } from './libraryImports';

const PICTURE = '/content-ai/generations/g1/images/0/import';
const service = (status: number, message: string) => new ApiError(message, status, true);
const page = (status: number) => new ApiError(`请求失败（${status}）`, status, false);

describe('a library import without a key: when its subject is offered again', () => {
  it.each([
    ['stored', null, false],
    ["the service's 429", service(429, '请求过于频繁，请稍后再试'), false],
    ["the service's 408", service(408, '请求超时'), false],
    ["the service's 503", service(503, '服务繁忙'), false],
    ["a proxy's 503 page", page(503), false],
    ["the service's own refusal", service(422, '图片不存在'), false],
    ['its answer lost', new UnknownOutcome(new TypeError('Failed to fetch')), true],
    ["a gateway's 502 page", page(502), true],
    ["the service's own 500", service(500, '内部错误'), true],
    ["a proxy's 429 page", page(429), true],
  ])('%s', async (_what, failure, guarded) => {
    const imports = libraryImports(new QueryClient(), 'o:u');
    const sent = imports.send(PICTURE, () => (failure === null ? Promise.resolve('item') : Promise.reject(failure)));
    expect(imports.guarded(PICTURE), 'under way').toBe(true);
    await sent.catch(() => null);
    expect(imports.guarded(PICTURE)).toBe(guarded);
    // Another view, or another scope, of the same cache.
    expect(libraryImports(new QueryClient(), 'o:u').guarded(PICTURE)).toBe(false);
  });

  it('an undecided import ends once the library has been read after it; a read that failed, or one begun before, leaves it', async () => {
    const client = new QueryClient();
    const imports = libraryImports(client, 'o:u');
    const lost = new UnknownOutcome(new TypeError('Failed to fetch'));
    await imports.send(PICTURE, () => Promise.reject(lost)).catch(() => null);
    expect(libraryImports(client, 'o:u').guarded(PICTURE), 'the same identity, another view').toBe(true);
    expect(libraryImports(client, 'o:other').guarded(PICTURE), 'another identity').toBe(false);

    await expect(imports.read(() => Promise.reject(new TypeError('Failed to fetch')))).rejects.toThrow();
    expect(imports.guarded(PICTURE), 'a failed read').toBe(true);
    expect(await imports.read(() => Promise.resolve('page'))).toBe('page');
    expect(imports.guarded(PICTURE), 'read again').toBe(false);

    // A read begun while the import was under way shows nothing of it.
    const write = held<string>();
    const sent = imports.send(PICTURE, () => write.promise);
    const list = held<string>();
    const read = imports.read(() => list.promise);
    write.fail(lost);
    await sent.catch(() => null);
    list.release('page');
    await read;
    expect(imports.guarded(PICTURE), 'read before it ended').toBe(true);
  });
});
