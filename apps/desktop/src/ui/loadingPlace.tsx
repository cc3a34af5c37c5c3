// Where a loading screen stands. While the window has shown nothing yet (the
// start, the way into the workspace), every loading screen covers the whole
// window the way index.html's start screen does, so the steps the start waits
// on (scripts, the identity, the first page's script and record) look like one
// screen. Once something has been shown, a loading screen stands in its own
// place (a page's spinner inside the frame).
import { createContext, useCallback, useContext, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';

interface LoadingPlace {
  /** Loading screens cover the window. */
  covers: boolean;
  /** Notes a covering loading screen as shown; the returned function notes it gone. */
  shown?: () => () => void;
}

// Outside any frame nothing has been drawn around a loading screen yet.
const LoadingPlaceContext = createContext<LoadingPlace>({ covers: true });

/**
 * Whether a loading screen shown here covers the window. `waiting` tells
 * whether it stands for something still on its way (a spinner), as opposed to
 * a failure to read, which counts as shown.
 */
export function useCoversWindow(waiting: boolean): boolean {
  const { covers, shown } = useContext(LoadingPlaceContext);
  useLayoutEffect(() => (waiting ? shown?.() : undefined), [waiting, shown]);
  return covers;
}

/** Loading screens inside `children` stand in their own place: something is drawn around them. */
export function LoadingInPlace({ children }: { children: ReactNode }) {
  return <LoadingPlaceContext.Provider value={IN_PLACE}>{children}</LoadingPlaceContext.Provider>;
}

const IN_PLACE: LoadingPlace = { covers: false };

/**
 * Loading screens inside `children` cover the window until the first time
 * none of them waits any more (the first page is there); from then on they
 * stand in their own place. What lies under a covering screen (the frame) is
 * drawn but not seen, so the window goes from the loading screen straight to
 * the frame with its page.
 */
export function LoadingCoversUntilShown({ children }: { children: ReactNode }) {
  const [covers, setCovers] = useState(true);
  const waiting = useRef(0);
  const shown = useCallback(() => {
    waiting.current += 1;
    return () => {
      waiting.current -= 1;
      // One screen often replaces another in the same commit (a page's
      // spinner, then its record's): judge once the commit is complete.
      queueMicrotask(() => {
        if (waiting.current === 0) setCovers(false);
      });
    };
  }, []);
  // Children note their screens first: with none at all the page is there at once.
  useLayoutEffect(() => {
    if (waiting.current === 0) setCovers(false);
  }, []);
  const place = useMemo<LoadingPlace>(() => (covers ? { covers, shown } : IN_PLACE), [covers, shown]);
  return <LoadingPlaceContext.Provider value={place}>{children}</LoadingPlaceContext.Provider>;
}
