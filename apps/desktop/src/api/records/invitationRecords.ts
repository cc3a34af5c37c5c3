// An invitation as the invited person sees it, the e-mail verification of the
// invitation flow, and the bodies that join, accept or register by invitation.
import { boolean, itemsOf, readWith, record, text, z } from '../read';

export interface Invitation {
  id: string;
  email: string;
  registered: boolean;
  state: 'pending' | 'accepted' | 'expired' | 'revoked' | string;
  role: string;
  organization: { name: string };
  invitedBy: string;
  expiresAt: string;
}

export interface EmailVerification {
  token: string;
  email: string;
  expiresAt: string;
}

/** The invitation a request names: by its token, or by its id when no token is at hand. */
export type InvitationReference = { token: string } | { invitationId: string };

export type AcceptBody = InvitationReference & { verificationToken?: string };

export type JoinBody = AcceptBody & { email: string; password: string };

const invitationSchema = record({
  id: z.string(),
  email: text(),
  registered: boolean(false),
  state: text(),
  role: text(),
  organization: record({ name: text() }).catch({ name: '' }),
  invitedBy: text(),
  expiresAt: text(),
});

const verificationSchema = record({ token: z.string(), email: text(), expiresAt: text() });

// An invitation previewed by its token is kept even without an id (the token names it).
const previewSchema = invitationSchema.extend({ id: text() });

/** One invitation; an answer that is no record is refused. */
export const readInvitation = (answer: unknown): Invitation => readWith(previewSchema, answer, '邀请');
export const readInvitations = (answer: unknown): { items: Invitation[] } => itemsOf(invitationSchema).parse(answer);
/** A sent verification e-mail; an answer without its token is refused. */
export const readEmailVerification = (answer: unknown): EmailVerification => readWith(verificationSchema, answer, '邮箱验证');
/** Whether the address is proven; anything but true is "not yet". */
export const readVerified = (answer: unknown): { verified: boolean } =>
  record({ verified: boolean(false) })
    .catch({ verified: false })
    .parse(answer);
