// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { LeaseLapses } from './leaseLapses';

describe('lease lapses', () => {
  it("tell the lease whose browser was closed, whatever becomes of the message, and not the account's next lease", () => {
    const lapses = new LeaseLapses();
    lapses.report('a1', 's1');
    expect(lapses.accounts()).toEqual(['a1']);
    lapses.dismiss('a1');
    expect(lapses.accounts()).toEqual([]);
    expect(lapses.closedFor({ accountId: 'a1', sessionId: 's1' })).toBe(true);
    expect(lapses.closedFor({ accountId: 'a1', sessionId: 's2' })).toBe(false);
    expect(lapses.closedFor({ accountId: 'a2', sessionId: 's1' })).toBe(false);
  });
});
