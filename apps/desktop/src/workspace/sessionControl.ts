// The signed-in gate's controls as the pages below it see them.
import { createContext, useContext } from 'react';

export interface SessionControl {
  /** The token is gone: show the sign-in page. */
  markSignedOut(): void;
  /** The invitation to ask about: a token, "" for the flow without one, null for none. */
  invitation: string | null;
  clearInvitation(): void;
}

export const SessionControlContext = createContext<SessionControl | null>(null);

export function useSessionControl(): SessionControl {
  const value = useContext(SessionControlContext);
  if (!value) throw new Error('useSessionControl outside SignedInGate');
  return value;
}
