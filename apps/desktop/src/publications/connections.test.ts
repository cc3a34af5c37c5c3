// @vitest-environment node
import { describe, expect, it } from 'vitest';

import {
  instagramCapabilityRefusal,
  INSTAGRAM_NO_PERMISSION,
  publishableConnections,
  readAllConnections,
  type PlatformConnection,
} from './connections';

const connection = (i: number, providerKey = 'tiktok', status = 'connected'): PlatformConnection => ({
  id: `c${i}`,
  providerKey,
  status,
});

describe('reading the connections', () => {
  it.each([
    ['30 in two pages', 30, 30, [0, 24]],
    ['exactly 24', 24, 24, [0]],
    ['none', 0, 0, [0]],
    ['fewer than total claimed: stops at the empty page', 10, 40, [0, 10]],
    ['no total in the answer: reads until the empty page', 30, null, [0, 24, 30]],
  ])('%s', async (_, stored, claimed, offsets) => {
    const all = Array.from({ length: stored }, (_, i) => connection(i));
    const asked: number[] = [];
    const read = await readAllConnections(async (offset) => {
      asked.push(offset);
      return { items: all.slice(offset, offset + 24), total: claimed };
    });
    expect(asked).toEqual(offsets);
    expect(read).toHaveLength(stored);
  });

  it("offers only the channel's connected ones", () => {
    const list = [connection(1), connection(2, 'instagram'), connection(3, 'tiktok', 'expired'), connection(4)];
    expect(publishableConnections(list, 'tiktok').map((item) => item.id)).toEqual(['c1', 'c4']);
  });
});

describe('Instagram capabilities', () => {
  it.each([
    ['image available', [{ key: 'publish.image', status: 'available' }], 'image', null],
    ['reels needs video', [{ key: 'publish.image', status: 'available' }], 'reels', INSTAGRAM_NO_PERMISSION],
    ['refused with a reason', [{ key: 'publish.video', status: 'blocked', reason: '未审核' }], 'reels', '未审核'],
    ['no capabilities', undefined, 'carousel', INSTAGRAM_NO_PERMISSION],
  ] as const)('%s', (_, capabilities, kind, refusal) => {
    expect(instagramCapabilityRefusal({ id: 'a', accessState: 'active', capabilities: capabilities && [...capabilities] }, kind)).toBe(
      refusal,
    );
  });
});
