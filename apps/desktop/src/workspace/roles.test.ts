// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { assignableRoles, mayChangeMember, permissionsOf, protectionMark, roleLabel } from './roles';

const me = (role: string) => ({ userId: 'me', role });
const other = (role: string) => ({ userId: 'other', role });

describe('member rules', () => {
  // actor role, target, may change, mark on a row the actor may not change
  it.each([
    ['owner', other('owner'), false, '受保护'],
    ['owner', other('admin'), true, null],
    ['owner', other('member'), true, null],
    ['owner', other('auditor'), true, null],
    ['owner', me('owner'), false, '受保护'],
    ['admin', other('owner'), false, '受保护'],
    ['admin', other('admin'), false, null],
    ['admin', other('member'), true, null],
    ['admin', other('auditor'), true, null],
    ['admin', me('admin'), false, '当前用户'],
    ['member', other('member'), false, null],
    ['member', other('auditor'), false, null],
    ['member', me('member'), false, '当前用户'],
    ['auditor', other('member'), false, null],
    ['auditor', other('owner'), false, '受保护'],
  ] as const)('%s acting on %o', (actor, target, may, mark) => {
    expect(mayChangeMember(me(actor), target)).toBe(may);
    if (!may) expect(protectionMark(me(actor), target)).toBe(mark);
  });

  it.each([
    ['owner', ['admin', 'member', 'auditor']],
    ['admin', ['member', 'auditor']],
    ['member', []],
    ['auditor', []],
    ['stranger', []],
  ])('%s may give %j', (actor, roles) => {
    expect(assignableRoles(actor)).toEqual(roles);
  });
});

describe('role table', () => {
  it.each([
    ['owner', '所有者', { manage: true, operate: true, audit: true }],
    ['admin', '管理员', { manage: true, operate: true, audit: true }],
    ['member', '成员', { manage: false, operate: true, audit: false }],
    ['auditor', '审计员', { manage: false, operate: false, audit: true }],
    ['guest', 'guest', { manage: false, operate: false, audit: false }],
  ])('%s', (role, label, permissions) => {
    expect(roleLabel(role)).toBe(label);
    expect(permissionsOf(role)).toEqual(permissions);
  });

  it('hands out copies, so a caller cannot change the table', () => {
    permissionsOf('member').manage = true;
    expect(permissionsOf('member').manage).toBe(false);
  });
});
