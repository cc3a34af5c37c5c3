// The identity-change runner as pages see it: every sign-out, organisation
// switch, exit or way back to sign-in runs through it, one at a time. The
// frame's lifecycle provider makes the one runner of the window.
import { createContext, useContext } from 'react';

/** Answers whether the page may be left (false stops the run quietly). */
export type LeaveCheck = () => Promise<boolean>;

export interface IdentityChangeRunner {
  /** Runs `action` unless a run is under way; resolves when the run has ended. */
  run(action: () => Promise<void>): Promise<void>;
  /** Registers the leave check, replacing the previous one; the result removes it if still registered. */
  register(check: LeaveCheck): () => void;
  /** Whether a run is under way. */
  busy(): boolean;
}

export const IdentityChangeContext = createContext<IdentityChangeRunner | null>(null);

/** The identity-change runner of the window. */
export function useIdentityChangeRunner(): IdentityChangeRunner {
  const runner = useContext(IdentityChangeContext);
  if (!runner) throw new Error('useIdentityChangeRunner outside DesktopLifecycleProvider');
  return runner;
}
