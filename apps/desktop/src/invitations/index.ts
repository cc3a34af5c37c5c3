// The invitations area as the auth area and the frame use it: the invitation
// flow and the pending invitation (sign-in), the workspace's banner and
// dialog, the public invite and email verification pages, and the handling of
// invitation links. The flow loads the first time it shows: the window's
// first page (sign-in) does not wait for it.
import { lazyPage } from '../ui/lazyPage';

export const InvitationFlow = lazyPage(() => import('./InvitationFlow').then((m) => m.InvitationFlow));
export { readPendingInvitation } from './store';
export { InvitationBanner, InvitationDialog } from './InvitationInbox';
export { PublicInvitePage } from './PublicInvitePage';
export { VerifyEmailPage } from './VerifyEmailPage';
export { listenForInvitationLinks, takeInvitationFromAddress } from './deepLinks';
