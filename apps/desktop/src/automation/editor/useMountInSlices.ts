// A large graph's cards come onto the canvas a slice at a time, each slice in
// a task of its own, so that opening a recording of thousands of steps never
// holds the page's one thread (the lease keeper's and the agent loop's too)
// for the time of mounting them all.
import { useEffect, useState } from 'react';

import { useTimers } from '../../foundation/timers';

/**
 * How many cards one task mounts. The canvas draws each new card once to
 * measure it (and then only those in view), and every task also pays for the
 * cards already there: a small slice keeps a large graph's tasks about as
 * long as a small graph's.
 */
export const CARDS_PER_SLICE = 100;

/**
 * How many of `total` cards are shown now: a first slice at once, one more
 * after each task, then every card, whatever is added later.
 */
export function useMountInSlices(total: number): { shown: number; complete: boolean } {
  const timers = useTimers();
  const [limit, setLimit] = useState(CARDS_PER_SLICE);
  const complete = limit === Infinity || limit >= total;
  useEffect(() => {
    if (limit === Infinity) return undefined;
    if (limit >= total) {
      setLimit(Infinity);
      return undefined;
    }
    const handle = timers.setTimeout(() => setLimit((shown) => shown + CARDS_PER_SLICE), 0);
    return () => timers.clearTimeout(handle);
  }, [limit, total, timers]);
  return { shown: Math.min(limit, total), complete };
}
