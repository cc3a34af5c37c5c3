// The members page's records as the service sends them: members, open and
// newly created invitations, and a member's account access.
import { itemsOf, optionalText, readWith, record, text, z } from '../read';

export interface MemberRecord {
  userId: string;
  displayName: string;
  email: string;
  role: string;
  status: string;
  joinedAt: string;
}

export interface OpenInvitation {
  id: string;
  email: string;
  role: string;
  expiresAt: string;
  invitedBy: string;
  code?: string;
  deliveryStatus?: string;
}

export interface CreatedInvitation {
  email: string;
  role: string;
  deliveryStatus?: string;
  code?: string;
  link?: string;
  token?: string;
}

export interface AccessEntry {
  accountId: string;
  displayName: string;
  platform: string;
  role: string;
}

/** A member's change: a new role or a new status. */
export type MemberChange = { role: string } | { status: string };

/** One account of a saved access list. */
export interface AccessGrant {
  accountId: string;
  role: string;
}

export interface InvitationBody {
  email: string;
  role: string;
}

const memberSchema = record({
  userId: z.string(),
  displayName: text(),
  email: text(),
  role: text(),
  status: text(),
  joinedAt: text(),
});

const invitationSchema = record({
  id: z.string(),
  email: text(),
  role: text(),
  expiresAt: text(),
  invitedBy: text(),
  code: optionalText(),
  deliveryStatus: optionalText(),
});

const createdSchema = record({
  email: text(),
  role: text(),
  deliveryStatus: optionalText(),
  code: optionalText(),
  link: optionalText(),
  token: optionalText(),
});

const accessSchema = record({ accountId: z.string(), displayName: text(), platform: text(), role: text('none') });

export const readMembers = (answer: unknown): { items: MemberRecord[] } => itemsOf(memberSchema).parse(answer);
export const readOpenInvitations = (answer: unknown): { items: OpenInvitation[] } => itemsOf(invitationSchema).parse(answer);
export const readCreatedInvitation = (answer: unknown): CreatedInvitation => readWith(createdSchema, answer, '邀请');
export const readAccessEntries = (answer: unknown): { items: AccessEntry[] } => itemsOf(accessSchema).parse(answer);
/** The link of an invitation; an answer without one is refused. */
export const readInvitationLink = (answer: unknown): { link: string } => readWith(record({ link: z.string() }), answer, '邀请链接');
