// Which screen the root shows: the sign-in page while signed out, the signed-in
// workspace otherwise. A 401 anywhere ("ostrelin:unauthorized") signs out.
import { useQueryClient } from "@tanstack/react-query";
import { createContext, useContext, useEffect, useState, type ReactNode } from "react";

import { PAGE_EVENTS, tokenStore } from "../foundation/storage";
import { SignInPage } from "./SignInPage";

interface SessionControl {
  /** The token is gone: show the sign-in page. */
  markSignedOut(): void;
}

const SessionContext = createContext<SessionControl | null>(null);

export function useSessionControl(): SessionControl {
  const value = useContext(SessionContext);
  if (!value) throw new Error("useSessionControl outside SignedInGate");
  return value;
}

export function SignedInGate({ children }: { children: ReactNode }) {
  const queryClient = useQueryClient();
  const [signedIn, setSignedIn] = useState(() => tokenStore.present());
  const [control] = useState<SessionControl>(() => ({ markSignedOut: () => setSignedIn(false) }));

  useEffect(() => {
    const signedOut = () => setSignedIn(false);
    window.addEventListener(PAGE_EVENTS.unauthorized, signedOut);
    return () => window.removeEventListener(PAGE_EVENTS.unauthorized, signedOut);
  }, []);

  // Signing out empties the cache once the workspace has gone, so nothing
  // still mounted asks the service again without a token.
  useEffect(() => {
    if (!signedIn) queryClient.clear();
  }, [signedIn, queryClient]);

  if (!signedIn) {
    return (
      <SignInPage
        onSignedIn={() => {
          queryClient.clear();
          setSignedIn(true);
        }}
      />
    );
  }
  return <SessionContext.Provider value={control}>{children}</SessionContext.Provider>;
}
