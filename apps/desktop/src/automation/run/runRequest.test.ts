// @vitest-environment node
import { expect, it } from 'vitest';

import { runRequestFor } from './runRequest';

it('keeps the request id while account and inputs stay, renews it when either changes', () => {
  let count = 0;
  const newId = () => `r${(count += 1)}`;
  const first = runRequestFor(null, 'a1', { keyword: '包', count: 2 }, newId);
  const reordered = runRequestFor(first, 'a1', { count: 2, keyword: '包' }, newId);
  const otherInput = runRequestFor(reordered, 'a1', { count: 3, keyword: '包' }, newId);
  const otherAccount = runRequestFor(otherInput, 'a2', { count: 3, keyword: '包' }, newId);
  const back = runRequestFor(otherAccount, 'a1', { count: 2, keyword: '包' }, newId);
  expect([first.id, reordered.id, otherInput.id, otherAccount.id, back.id]).toEqual(['r1', 'r1', 'r2', 'r3', 'r4']);
});
