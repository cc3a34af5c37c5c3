// @vitest-environment node
import { expect, it } from 'vitest';

import type { NodeRunRecord } from '../../automation-engine';
import { sortedNodeRecords } from './nodeRecords';

const record = (id: string, startedAt: string | undefined, attempt: number): NodeRunRecord => ({
  id,
  nodeId: id,
  attempt,
  commandId: id,
  state: 'finished',
  startedAt,
});

it('orders by start time, then attempt, with unreadable start times last', () => {
  const records = [
    record('late', '2026-01-01T10:00:03Z', 1),
    record('retry', '2026-01-01T10:00:01Z', 2),
    record('nostart', undefined, 1),
    record('first', '2026-01-01T10:00:01Z', 1),
    record('early', '2026-01-01T10:00:00.500Z', 3),
  ];
  expect(sortedNodeRecords(records).map((entry) => entry.id)).toEqual(['early', 'first', 'retry', 'late', 'nostart']);
});
