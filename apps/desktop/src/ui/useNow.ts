// The page's time, updated every `periodMs` while the view is shown.
import { useEffect, useState } from 'react';

import { useTimers } from '../foundation/timers';

export function useNow(periodMs: number): number {
  const timers = useTimers();
  const [now, setNow] = useState(() => timers.now());
  useEffect(() => {
    const timer = timers.setInterval(() => setNow(timers.now()), periodMs);
    return () => timers.clearInterval(timer);
  }, [timers, periodMs]);
  return now;
}
