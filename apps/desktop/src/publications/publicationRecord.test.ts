// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { postAddress, recordActions, settledOffset } from './publicationRecord';

describe('a publication record', () => {
  it.each<[string, unknown, string | null]>([
    ['an https address', 'https://www.tiktok.com/@a/video/1', 'https://www.tiktok.com/@a/video/1'],
    ['an http address', 'http://www.tiktok.com/@a/video/1', null],
    ['a script address', 'javascript:alert(1)', null],
    ['an https address in capitals', 'HTTPS://example.com', null],
    ['no text', 42, null],
  ])('links %s only when it begins with https://', (_, shareUrl, link) => {
    expect(postAddress({ metrics: { share_url: shareUrl } })).toBe(link);
    expect(postAddress({ metrics: null })).toBeNull();
  });

  it.each<[string, string, string | null, boolean | undefined, { refresh: boolean; cancel: boolean; retry: boolean }]>([
    ['queued without a platform id', 'queued', null, false, { refresh: false, cancel: true, retry: false }],
    ['processing with a platform id', 'processing', 'p1', false, { refresh: true, cancel: false, retry: false }],
    ['failed with a platform id', 'failed', 'p1', true, { refresh: false, cancel: false, retry: true }],
    ['cancelled', 'cancelled', 'p1', false, { refresh: false, cancel: false, retry: false }],
    ['needing authorisation, safe to retry', 'needs_reauthorization', null, true, { refresh: false, cancel: false, retry: true }],
    ['unknown, marked safe', 'unknown', 'p1', true, { refresh: true, cancel: false, retry: false }],
    ['failed, not safe', 'failed', null, false, { refresh: false, cancel: false, retry: false }],
  ])('%s', (_, status, publishId, retrySafe, actions) => {
    expect(recordActions({ status, publishId, retrySafe })).toEqual(actions);
  });

  it.each([
    [20, 20, 0],
    [40, 41, 40],
    [60, 25, 20],
    [20, 0, 0],
    [0, 0, 0],
  ])('offset %i with %i in total shows offset %i', (offset, total, shown) => {
    expect(settledOffset(offset, total, 20)).toBe(shown);
  });
});
