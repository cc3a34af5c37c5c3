// A large graph's cards come onto the canvas a slice at a time, so that
// opening a recording of thousands of steps never holds the page's one thread
// (the lease keeper's and the agent loop's too) for the time of mounting them
// all. Between two slices the window draws a frame and the page runs what
// waited meanwhile (an answer of the shell, an agent's request): a slice
// follows the last one only after the next frame, in a task of its own.
import { useEffect, useState } from 'react';

import { useTimers, type Timers } from '../../foundation/timers';

/**
 * How many cards one slice hands to the canvas. Each card comes with its size,
 * so the canvas draws only those in view, but every slice still pays for the
 * cards already there: a small slice keeps a large graph's tasks about as long
 * as a small graph's.
 */
export const CARDS_PER_SLICE = 50;

/**
 * How long a slice waits for the next frame at most: a window that draws no
 * frames (hidden, or minimised) still gets its cards, a slice at this pace.
 */
const FRAME_WAIT_MS = 100;

/** Calls `next` in a task after the window's next frame (or after FRAME_WAIT_MS without one); gives the cancel. */
function afterNextFrame(timers: Timers, next: () => void): () => void {
  let task: unknown = null;
  const run = () => {
    timers.clearTimeout(fallback);
    cancelAnimationFrame(frame);
    if (task === null) task = timers.setTimeout(next, 0);
  };
  const frame = requestAnimationFrame(run);
  const fallback = timers.setTimeout(run, FRAME_WAIT_MS);
  return () => {
    cancelAnimationFrame(frame);
    timers.clearTimeout(fallback);
    if (task !== null) timers.clearTimeout(task);
  };
}

/**
 * How many of `total` cards are shown now, and whether the graph is complete
 * on the canvas: a small graph's cards at once; a large graph's a first
 * slice at once and one more after each frame, complete a frame after its
 * last slice (what waits for the whole graph, such as the overview map, then
 * comes in a task of its own). Once complete, every card is shown, whatever
 * is added later.
 */
export function useMountInSlices(total: number): { shown: number; complete: boolean } {
  const timers = useTimers();
  const [limit, setLimit] = useState(CARDS_PER_SLICE);
  const complete = limit === Infinity || total <= CARDS_PER_SLICE;
  useEffect(() => {
    if (limit === Infinity) return undefined;
    if (total <= CARDS_PER_SLICE) {
      setLimit(Infinity);
      return undefined;
    }
    return afterNextFrame(timers, () => setLimit((shown) => (shown >= total ? Infinity : shown + CARDS_PER_SLICE)));
  }, [limit, total, timers]);
  return { shown: Math.min(limit, total), complete };
}
