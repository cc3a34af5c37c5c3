// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { ApiError } from './client';
import { isServiceRefusal } from './keptRequestIds';
import { UnknownOutcome } from './unknownOutcome';

const service = (status: number) => new ApiError('服务的回答', status, true);
const page = (status: number) => new ApiError(`请求失败（${status}）`, status, false);

describe('which failures end a kept request', () => {
  it.each([
    ["the service's own 400", service(400), true],
    ["the service's own 404", service(404), true],
    ["the service's own 409", service(409), true],
    ["the service's own 422", service(422), true],
    ["the service's 408: it gave up waiting for the request", service(408), false],
    ["the service's 425", service(425), false],
    ["the service's 429: too many requests", service(429), false],
    ["the service's own 500", service(500), false],
    ["the service's own 503", service(503), false],
    ["a proxy's 400 page", page(400), false],
    ["a proxy's 404 page", page(404), false],
    ["a proxy's 503 page", page(503), false],
    ["a gateway's 502 page", page(502), false],
    ["a gateway's 504 page", page(504), false],
    ['an answer that could not be read', new ApiError('', 0), false],
    ['a network failure', new TypeError('Failed to fetch'), false],
    ['an abort', new DOMException('aborted', 'AbortError'), false],
    ['a write without an answer', new UnknownOutcome(new TypeError('Failed to fetch')), false],
  ])('%s', (_what, failure, ends) => {
    expect(isServiceRefusal(failure)).toBe(ends);
  });
});
