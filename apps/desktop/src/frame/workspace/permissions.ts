// What a role may do in the organisation.
export type Role = "owner" | "admin" | "member" | "auditor";

export interface Permissions {
  manage: boolean;
  operate: boolean;
  audit: boolean;
}

export type Permission = keyof Permissions;

export function permissionsOf(role: string): Permissions {
  return {
    manage: role === "owner" || role === "admin",
    operate: role === "owner" || role === "admin" || role === "member",
    audit: role === "owner" || role === "admin" || role === "auditor",
  };
}

export const ROLE_LABELS: Record<Role, string> = {
  owner: "所有者",
  admin: "管理员",
  member: "成员",
  auditor: "观察者",
};
