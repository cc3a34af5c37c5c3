// The invitations area as the auth area and the frame use it: the invitation
// flow and the pending invitation (sign-in), the workspace's banner and
// dialog, the public invite and email verification pages, and the handling of
// invitation links.
export { InvitationFlow } from './InvitationFlow';
export { readPendingInvitation } from './store';
export { InvitationBanner, InvitationDialog } from './InvitationInbox';
export { PublicInvitePage } from './PublicInvitePage';
export { VerifyEmailPage } from './VerifyEmailPage';
export { listenForInvitationLinks, takeInvitationFromAddress } from './deepLinks';
