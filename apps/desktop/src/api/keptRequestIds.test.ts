// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { ApiError } from './client';
import { isServiceRefusal, wasNotTakenOn } from './keptRequestIds';
import { UnknownOutcome } from './unknownOutcome';

const service = (status: number) => new ApiError('服务的回答', status, true);
const page = (status: number) => new ApiError(`请求失败（${status}）`, status, false);

// Two rules: a kept request id ends only on the service's own refusal (its
// "try later" answers ask for the same request, sent again harmlessly); a
// guard without a key ends on every answer that says nothing was taken on.
describe('which failures end a kept request id, and which a guard without a key', () => {
  it.each([
    ["the service's own 400", service(400), true, true],
    ["the service's own 404", service(404), true, true],
    ["the service's own 409", service(409), true, true],
    ["the service's own 422", service(422), true, true],
    ["the service's 408: it gave up waiting for the request", service(408), false, true],
    ["the service's 425", service(425), false, true],
    ["the service's 429: too many requests", service(429), false, true],
    ["the service's own 500", service(500), false, false],
    ["the service's own 503", service(503), false, true],
    ["a proxy's 400 page", page(400), false, false],
    ["a proxy's 404 page", page(404), false, false],
    ["a proxy's 429 page", page(429), false, false],
    ["a proxy's 503 page", page(503), false, true],
    ["a gateway's 502 page", page(502), false, false],
    ["a gateway's 504 page", page(504), false, false],
    ['an answer that could not be read', new ApiError('', 0), false, false],
    ['a network failure', new TypeError('Failed to fetch'), false, false],
    ['an abort', new DOMException('aborted', 'AbortError'), false, false],
    ['a write without an answer', new UnknownOutcome(new TypeError('Failed to fetch')), false, false],
  ])('%s', (_what, failure, idEnds, guardEnds) => {
    expect(isServiceRefusal(failure)).toBe(idEnds);
    expect(wasNotTakenOn(failure)).toBe(guardEnds);
  });
});
