// The organisation's roles: their labels, the three permissions each carries
// and the rules between members (who may change whom, which roles may be given).
// The service enforces the same rules; the pages only spare users the refusals.

export type Role = 'owner' | 'admin' | 'member' | 'auditor';

export interface Permissions {
  manage: boolean;
  operate: boolean;
  audit: boolean;
}

export type Permission = keyof Permissions;

interface RoleEntry {
  label: string;
  permissions: Permissions;
}

export const ROLES: Record<Role, RoleEntry> = {
  owner: { label: '所有者', permissions: { manage: true, operate: true, audit: true } },
  admin: { label: '管理员', permissions: { manage: true, operate: true, audit: true } },
  member: { label: '成员', permissions: { manage: false, operate: true, audit: false } },
  auditor: { label: '审计员', permissions: { manage: false, operate: false, audit: true } },
};

const NO_PERMISSIONS: Permissions = { manage: false, operate: false, audit: false };

function isRole(role: string): role is Role {
  return Object.prototype.hasOwnProperty.call(ROLES, role);
}

/** The permissions of a role; an unknown role has none. */
export function permissionsOf(role: string): Permissions {
  return isRole(role) ? { ...ROLES[role].permissions } : { ...NO_PERMISSIONS };
}

/** The role's label; an unknown role shows as written. */
export function roleLabel(role: string): string {
  return isRole(role) ? ROLES[role].label : role;
}

/** The roles `actor` may give, in the order they are offered. Nobody gives "owner". */
export function assignableRoles(actor: string): Role[] {
  if (actor === 'owner') return ['admin', 'member', 'auditor'];
  if (actor === 'admin') return ['member', 'auditor'];
  return [];
}

export interface MemberRef {
  userId: string;
  role: string;
}

/**
 * Whether the acting member may change `target` (its role, status, access,
 * or remove it): only managers change members; nobody changes an owner or
 * himself; an admin does not change another admin.
 */
export function mayChangeMember(actor: MemberRef, target: MemberRef): boolean {
  if (!permissionsOf(actor.role).manage) return false;
  if (target.role === 'owner' || target.userId === actor.userId) return false;
  return !(actor.role === 'admin' && target.role === 'admin');
}

/** Why a row the actor may not change is protected: its mark, or null for none. */
export function protectionMark(actor: MemberRef, target: MemberRef): '受保护' | '当前用户' | null {
  if (target.role === 'owner') return '受保护';
  if (target.userId === actor.userId) return '当前用户';
  return null;
}
