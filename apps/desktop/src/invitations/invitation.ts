// The invitation record as the service describes it, and its labels.
import { detailTime } from '../foundation/dateText';

export type { Invitation } from '../api/records/invitationRecords';

export const INVITATION_ROLE_LABELS: Record<string, string> = {
  admin: '管理员',
  member: '成员',
  auditor: '审计员',
};

export function roleLabel(role: string): string {
  return INVITATION_ROLE_LABELS[role] ?? role;
}

/** The end of validity in the "zh-CN" locale. */
export function expiryText(expiresAt: string): string {
  return detailTime(expiresAt);
}

/** Addresses compared as the service compares them: trimmed, ignoring case. */
export function sameAddress(a: string, b: string): boolean {
  return a.trim().toLowerCase() === b.trim().toLowerCase();
}
