// Which screen the root shows: the sign-in page (or the invitation flow) while
// signed out, the signed-in workspace otherwise. A 401 anywhere
// ("ostrelin:unauthorized") signs out; "ostrelin:invitation" sets the
// invitation the user is asked about.
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useState, type ReactNode } from 'react';

import { PAGE_EVENTS, tokenStore } from '../foundation/storage';
import { InvitationFlow, readPendingInvitation } from '../invitations';
import { LoadingInPlace } from '../ui/loadingPlace';
import { SessionControlContext, type SessionControl } from '../workspace/sessionControl';
import { SignInFrame } from './SignInFrame';
import { SignInPage } from './SignInPage';
import { AboutView } from '../updates';

function startInvitation(): string | null {
  const pending = readPendingInvitation();
  return pending === '' ? null : pending;
}

export function SignedInGate({ children }: { children: ReactNode }) {
  const queryClient = useQueryClient();
  const [signedIn, setSignedIn] = useState(() => tokenStore.present());
  const [invitation, setInvitation] = useState<string | null>(startInvitation);
  const [about, setAbout] = useState(false);

  useEffect(() => {
    const signedOut = () => setSignedIn(false);
    const invited = (event: Event) => {
      const detail = (event as CustomEvent<unknown>).detail;
      setInvitation(typeof detail === 'string' ? detail : '');
    };
    window.addEventListener(PAGE_EVENTS.unauthorized, signedOut);
    window.addEventListener(PAGE_EVENTS.invitation, invited);
    return () => {
      window.removeEventListener(PAGE_EVENTS.unauthorized, signedOut);
      window.removeEventListener(PAGE_EVENTS.invitation, invited);
    };
  }, []);

  // Signing out empties the cache once the workspace has gone, so nothing
  // still mounted asks the service again without a token.
  useEffect(() => {
    if (!signedIn) queryClient.clear();
  }, [signedIn, queryClient]);

  const enter = () => {
    queryClient.clear();
    setInvitation(null);
    setSignedIn(true);
  };

  if (!signedIn && invitation !== null) {
    return (
      <SignInFrame>
        <InvitationFlow key={invitation} token={invitation} onSuccess={enter} onClose={() => setInvitation(null)} />
      </SignInFrame>
    );
  }
  if (!signedIn && about) {
    return (
      <div className="signed-out-about">
        <LoadingInPlace>
          <AboutView onBack={() => setAbout(false)} />
        </LoadingInPlace>
      </div>
    );
  }
  if (!signedIn) return <SignInPage onSignedIn={enter} onOpenAbout={() => setAbout(true)} />;
  const control: SessionControl = {
    markSignedOut: () => setSignedIn(false),
    invitation,
    clearInvitation: () => setInvitation(null),
  };
  return <SessionControlContext.Provider value={control}>{children}</SessionControlContext.Provider>;
}
