// What a role may do in the workspace: the permissions come from the
// organisation's role table; the organisation switcher keeps its own labels.
import type { Role } from './roles';

export { permissionsOf, type Permission, type Permissions, type Role } from './roles';

/** The role labels of the organisation switcher. */
export const ROLE_LABELS: Record<Role, string> = {
  owner: '所有者',
  admin: '管理员',
  member: '成员',
  auditor: '观察者',
};
