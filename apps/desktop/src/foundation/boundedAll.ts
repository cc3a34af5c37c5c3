// Runs work over many items with at most `limit` under way at once: a burst
// of requests to one host waits here, in order, rather than in the browser's
// queue of connections, where each request's time limit would run out unanswered.

/**
 * Runs `work` for every item, at most `limit` at a time. Settles once every
 * item's work has; a failure does not stop the others, and the first one is
 * thrown at the end.
 */
export async function boundedAll<T>(items: readonly T[], limit: number, work: (item: T) => Promise<unknown>): Promise<void> {
  let next = 0;
  const failures: unknown[] = [];
  const lane = async () => {
    while (next < items.length) {
      const item = items[next];
      next += 1;
      try {
        await work(item);
      } catch (failure) {
        failures.push(failure);
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, lane));
  if (failures.length > 0) throw failures[0];
}
