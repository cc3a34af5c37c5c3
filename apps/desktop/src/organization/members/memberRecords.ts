// The records of the members page and how its search text picks from them.
import type { AccessEntry, AccessGrant, CreatedInvitation, MemberRecord, OpenInvitation } from '../../api/records/memberRecords';
import { roleLabel } from '../../workspace/roles';

export type { AccessEntry, CreatedInvitation, MemberRecord, OpenInvitation };

export type AccessLevel = 'none' | 'viewer' | 'operator';

export const ACCESS_LEVELS: readonly { value: AccessLevel; label: string }[] = [
  { value: 'none', label: '未授权' },
  { value: 'viewer', label: '可查看' },
  { value: 'operator', label: '可操作' },
];

const needle = (search: string) => search.trim().toLowerCase();

export function filterMembers(members: readonly MemberRecord[], search: string): MemberRecord[] {
  const wanted = needle(search);
  if (!wanted) return [...members];
  return members.filter((m) => `${m.displayName} ${m.email} ${roleLabel(m.role)}`.toLowerCase().includes(wanted));
}

export function filterInvitations(invitations: readonly OpenInvitation[], search: string): OpenInvitation[] {
  const wanted = needle(search);
  if (!wanted) return [...invitations];
  return invitations.filter((i) => `${i.email} ${roleLabel(i.role)} ${i.invitedBy}`.toLowerCase().includes(wanted));
}

/** The body of a saved access list: every account not at "none", in the list's order. */
export function accessBody(entries: readonly AccessEntry[], chosen: ReadonlyMap<string, string>): AccessGrant[] {
  return entries
    .map((entry) => ({ accountId: entry.accountId, role: chosen.get(entry.accountId) ?? entry.role }))
    .filter((entry) => entry.role !== 'none');
}

/** The value a new invitation shows: the first present of code, link, token. */
export function invitationValue(created: CreatedInvitation): { label: '邀请码' | '邀请链接'; value: string; copyLabel: string } {
  if (created.code) return { label: '邀请码', value: created.code, copyLabel: '复制邀请码' };
  return { label: '邀请链接', value: created.link || created.token || '', copyLabel: '复制邀请链接' };
}

export function createdDescription(deliveryStatus: string | undefined): string {
  if (deliveryStatus === 'sent') return '邀请邮件已发送，等待对方接受';
  if (deliveryStatus === 'failed') return '邀请已创建，但邮件发送失败。你可以复制邀请码或在列表中重新发送。';
  return '将邀请码安全地发送给受邀成员';
}

export function deliveryText(deliveryStatus: string | undefined, resending: boolean): string {
  if (resending || deliveryStatus === 'sending') return '发送中';
  if (deliveryStatus === 'failed') return '发送失败';
  if (deliveryStatus === 'sent') return '邮件已发送';
  return '尚未发送';
}
