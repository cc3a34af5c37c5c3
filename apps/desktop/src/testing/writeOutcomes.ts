// A table of writes, each run against the fake service with its answer lost
// after the service took it: every one must fail as of unknown outcome.
import { afterEach, beforeEach, expect, it, vi } from 'vitest';

import { UnknownOutcome } from '../api/unknownOutcome';
import { installFakeService, type FakeService } from './fakeService';

/** A write: the route the fake answers ("METHOD /path") and the operation that sends it. */
export type WriteCase = [name: string, route: string, write: () => Promise<unknown>];

/** Each write whose request reached the service and whose answer never came fails with an `UnknownOutcome`, stored once. */
export function itTellsLostAnswersAsUnknown(cases: WriteCase[]): void {
  let fake: FakeService;
  beforeEach(() => {
    fake = installFakeService();
  });
  afterEach(() => vi.unstubAllGlobals());

  it.each(cases)('%s', async (_name, route, write) => {
    let stored = 0;
    fake.on(route, () => {
      stored += 1;
      throw new TypeError('Failed to fetch');
    });
    await expect(write()).rejects.toBeInstanceOf(UnknownOutcome);
    expect(stored).toBe(1);
  });
}
