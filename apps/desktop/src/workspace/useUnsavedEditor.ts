// An editor page's side of the unsaved-changes guard: it reports whether the
// page holds unsaved changes, asks the browser to confirm a reload or close
// while it does, and leaves the page only once the guard knows there is
// nothing left to lose.
import { useCallback, useEffect, useState } from 'react';
import { useNavigate, type NavigateOptions } from 'react-router';

import { useTimers } from '../foundation/timers';
import { useUnsavedChanges } from './UnsavedChangesGuard';

interface Departure {
  address: string;
  options?: NavigateOptions;
}

export interface UnsavedEditor {
  /** Goes to `address` at once when nothing is unsaved; otherwise opens the page's own question first. */
  leave(address: string): void;
  /** Whether the page's question "leave without saving?" is open. */
  asking: boolean;
  /** The answer "leave": the changes are dropped and the page goes where `leave` was asked to. */
  discardAndLeave(): void;
  /** The answer "stay". */
  stay(): void;
  /**
   * Goes to `address` once the guard has seen the page clean: after a save,
   * whose new state counts as clean from here on. Navigating in the same
   * event would meet the guard still holding the old, dirty state.
   */
  leaveClean(address: string, options?: NavigateOptions): void;
  /** Tells the guard at once that the page is clean (a save succeeded). */
  saved(): void;
}

/** `dirty`: the page's form differs from what is stored. */
export function useUnsavedEditor(dirty: boolean): UnsavedEditor {
  const unsaved = useUnsavedChanges();
  const timers = useTimers();
  const navigate = useNavigate();
  const [question, setQuestion] = useState<string | null>(null);
  const [departure, setDeparture] = useState<Departure | null>(null);
  // Once the page is on its way out nothing it holds is kept any longer.
  const holding = dirty && departure === null;

  useEffect(() => unsaved.setDirty(holding), [holding, unsaved]);
  useEffect(() => () => unsaved.setDirty(false), [unsaved]);
  useEffect(() => {
    if (!holding) return undefined;
    const ask = (event: BeforeUnloadEvent) => {
      event.preventDefault();
      event.returnValue = '';
    };
    window.addEventListener('beforeunload', ask);
    return () => window.removeEventListener('beforeunload', ask);
  }, [holding]);
  // The guard's own effects run after this page's: it has seen the clean
  // state only once this commit is over, so the move waits for the next task.
  useEffect(() => {
    if (departure === null) return undefined;
    const timer = timers.setTimeout(() => navigate(departure.address, departure.options), 0);
    return () => timers.clearTimeout(timer);
  }, [departure, navigate, timers]);

  const saved = useCallback(() => unsaved.setDirty(false), [unsaved]);
  const leaveClean = useCallback(
    (address: string, options?: NavigateOptions) => {
      unsaved.setDirty(false);
      setDeparture({ address, options });
    },
    [unsaved],
  );

  return {
    leave: (address) => (holding ? setQuestion(address) : navigate(address)),
    asking: question !== null,
    discardAndLeave: () => {
      if (question === null) return;
      setQuestion(null);
      leaveClean(question);
    },
    stay: () => setQuestion(null),
    leaveClean,
    saved,
  };
}
