import { useEffect, useState } from 'react';

import { useTimers } from '../foundation/timers';

/** `value` once it has stayed the same for `delayMs`. */
export function useDebouncedValue<T>(value: T, delayMs: number): T {
  const timers = useTimers();
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = timers.setTimeout(() => setSettled(value), delayMs);
    return () => timers.clearTimeout(timer);
  }, [timers, value, delayMs]);
  return settled;
}
