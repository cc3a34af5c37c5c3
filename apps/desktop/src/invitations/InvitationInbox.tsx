// The workspace's invitation banner and "加入团队" dialog.
import { useQuery } from '@tanstack/react-query';
import { useEffect } from 'react';

import { invitationsApi } from '../api/service';
import { useSessionControl } from '../workspace/sessionControl';
import { PAGE_EVENTS, raisePageEvent } from '../foundation/storage';
import { useIdentityChangeRunner } from '../workspace/identityChange';
import { useSignedIn } from '../workspace/workspaceContext';
import { Dialog } from '../ui/Dialog';
import { InvitationFlow } from './InvitationFlow';

/** Counts the user's pending invitations (proven address only) when shown and on window focus. */
function usePendingCount(enabled: boolean): number {
  const pending = useQuery({
    queryKey: ['invitations', 'pending'],
    queryFn: () => invitationsApi.pending(),
    enabled,
    retry: false,
  });
  const { refetch } = pending;
  useEffect(() => {
    if (!enabled) return undefined;
    const focused = () => void refetch();
    window.addEventListener('focus', focused);
    return () => window.removeEventListener('focus', focused);
  }, [enabled, refetch]);
  return Array.isArray(pending.data?.items) ? pending.data.items.length : 0;
}

export function InvitationBanner() {
  const { principal } = useSignedIn();
  const { invitation } = useSessionControl();
  const count = usePendingCount(principal.user.emailVerified === true);
  if (count <= 0 || invitation !== null) return null;
  return (
    <button type="button" className="invitation-banner" onClick={() => raisePageEvent(PAGE_EVENTS.invitation, '')}>
      你有 {count} 个待接受的团队邀请 · 查看
    </button>
  );
}

export function InvitationDialog() {
  const signedIn = useSignedIn();
  const session = useSessionControl();
  const runner = useIdentityChangeRunner();
  return (
    <Dialog
      open={session.invitation !== null}
      title="加入团队"
      closeLabel="关闭团队邀请"
      className="invitation-dialog"
      onClose={session.clearInvitation}
    >
      {session.invitation !== null ? (
        <InvitationFlow
          key={session.invitation}
          token={session.invitation}
          identity={signedIn.principal}
          runner={runner}
          onSuccess={() => {
            session.clearInvitation();
            signedIn.organizationChanged();
          }}
          onClose={session.clearInvitation}
          // The invitation stays current: signed out, the flow continues with it.
          onSwitchAccount={signedIn.signOut}
        />
      ) : null}
    </Dialog>
  );
}
