// @vitest-environment node
import { QueryClient } from '@tanstack/react-query';
import { expect, it } from 'vitest';

import { runRequestFor, undecidedRuns } from './runRequest';

it('keeps the request id while version, account and inputs stay, renews it when any changes', () => {
  let count = 0;
  const newId = () => `r${(count += 1)}`;
  const asked = [
    { version: 3, accountId: 'a1', inputs: { keyword: '包', count: 2 } },
    { version: 3, accountId: 'a1', inputs: { count: 2, keyword: '包' } },
    { version: 3, accountId: 'a1', inputs: { count: 3, keyword: '包' } },
    { version: 3, accountId: 'a2', inputs: { count: 3, keyword: '包' } },
    { version: 4, accountId: 'a2', inputs: { count: 3, keyword: '包' } },
    { version: 3, accountId: 'a1', inputs: { count: 2, keyword: '包' } },
  ];
  let previous = null;
  const ids = [];
  for (const next of asked) {
    previous = runRequestFor(previous, next, newId);
    ids.push(previous.id);
  }
  expect(ids).toEqual(['r1', 'r1', 'r2', 'r3', 'r4', 'r5']);
});

it("an undecided run's kept id is asked for again by a dialog opened afresh, but not by a run of another version", () => {
  const client = new QueryClient();
  const asked = { version: 3, accountId: 'a1', inputs: { keyword: '包' } };
  const undecided = undecidedRuns(client, 'o:u', 's1');
  const first = runRequestFor(null, asked, undecided.idFor);
  undecided.keep(first);

  const again = undecidedRuns(client, 'o:u', 's1');
  expect(runRequestFor(null, asked, again.idFor).id).toBe(first.id);
  expect(runRequestFor(null, { ...asked, version: 4 }, again.idFor).id).not.toBe(first.id);
  expect(runRequestFor(null, asked, undecidedRuns(client, 'o:u', 's2').idFor).id, 'another script').not.toBe(first.id);
});
