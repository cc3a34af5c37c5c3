// The order a run's step records are shown in.
import type { NodeRunRecord } from '../../automation-engine';

const startTime = (record: NodeRunRecord): number => {
  const time = new Date(record.startedAt ?? '').getTime();
  return Number.isNaN(time) ? Number.POSITIVE_INFINITY : time;
};

/** By "startedAt" (unreadable ones last), then by "attempt". */
export function sortedNodeRecords(records: readonly NodeRunRecord[]): NodeRunRecord[] {
  return [...records].sort((a, b) => {
    const byStart = startTime(a) - startTime(b);
    if (byStart !== 0 && !Number.isNaN(byStart)) return byStart;
    return (a.attempt ?? 0) - (b.attempt ?? 0);
  });
}
