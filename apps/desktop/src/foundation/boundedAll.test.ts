// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { boundedAll } from './boundedAll';

describe('boundedAll', () => {
  it.each([
    { items: 0, limit: 4 },
    { items: 3, limit: 4 },
    { items: 50, limit: 4 },
  ])('$items items, $limit at a time: each once, in order, never more at once, past a failure', async ({ items, limit }) => {
    let running = 0;
    let most = 0;
    const started: number[] = [];
    const run = boundedAll(
      Array.from({ length: items }, (_, n) => n),
      limit,
      async (item) => {
        started.push(item);
        running += 1;
        most = Math.max(most, running);
        await new Promise((resolve) => setTimeout(resolve, item % 3));
        running -= 1;
        if (item === 1) throw new Error('refused');
      },
    );
    if (items > 1) await expect(run).rejects.toThrow('refused');
    else await run;
    expect(started).toEqual(Array.from({ length: items }, (_, n) => n));
    expect(most).toBeLessThanOrEqual(limit);
  });
});
