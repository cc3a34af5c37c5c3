// The member table: each member with role, status and join date; the role
// selector and the row menu where the rules let the acting member change it.
import { useState } from 'react';

import { ActionMenu } from '../../ui/ActionMenu';
import { DangerDialog } from '../../ui/DangerDialog';
import { Select } from '../../ui/Select';
import { assignableRoles, mayChangeMember, protectionMark, roleLabel, type MemberRef } from '../../workspace/roles';
import { AccountAccessDialog } from './AccountAccessDialog';
import { type MemberRecord } from './memberRecords';
import { useChangeMember, useRemoveMember } from './memberQueries';
import { dayText } from '../../foundation/dateText';
import '../../ui/DataTable.css';

function ShieldMark() {
  return (
    <svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true" focusable="false">
      <path d="M8 1.5 13 3.5v4c0 3.2-2.1 5.6-5 7-2.9-1.4-5-3.8-5-7v-4z" fill="none" stroke="currentColor" strokeWidth="1.4" />
    </svg>
  );
}

export interface MemberTableProps {
  actor: MemberRef;
  members: readonly MemberRecord[];
}

export function MemberTable({ actor, members }: MemberTableProps) {
  const change = useChangeMember();
  const remove = useRemoveMember();
  const [access, setAccess] = useState<MemberRecord | null>(null);
  const [removing, setRemoving] = useState<MemberRecord | null>(null);
  const roles = assignableRoles(actor.role);

  return (
    <div className="data-table-wrap">
      <table className="data-table members-table">
        <thead>
          <tr>
            <th scope="col">成员</th>
            <th scope="col">角色</th>
            <th scope="col">状态</th>
            <th scope="col">加入时间</th>
            <th scope="col">操作</th>
          </tr>
        </thead>
        <tbody>
          {members.map((member) => {
            const changeable = mayChangeMember(actor, member);
            const mark = changeable ? null : protectionMark(actor, member);
            return (
              <tr key={member.userId}>
                <td>
                  <div className="members-person">
                    <span className="members-avatar" aria-hidden="true">
                      {Array.from(member.displayName)[0] ?? '?'}
                    </span>
                    <div>
                      <div className="members-name">
                        {member.displayName}
                        {member.userId === actor.userId ? <span className="members-you">你</span> : null}
                      </div>
                      <div className="members-email">{member.email}</div>
                    </div>
                  </div>
                </td>
                <td>
                  {changeable ? (
                    <Select
                      ariaLabel={`${member.displayName} 的组织角色`}
                      compact
                      value={member.role}
                      options={roles.map((value) => ({ value, label: roleLabel(value) }))}
                      onChange={(role) => {
                        if (role !== member.role) change.mutate({ userId: member.userId, change: { role } });
                      }}
                    />
                  ) : (
                    <span className={`members-role members-role-${member.role}`}>{roleLabel(member.role)}</span>
                  )}
                </td>
                <td>
                  <span className={member.status === 'active' ? 'members-status' : 'members-status members-status-frozen'}>
                    {member.status === 'active' ? '正常' : '已冻结'}
                  </span>
                </td>
                <td>{dayText(member.joinedAt)}</td>
                <td>
                  {changeable ? (
                    <ActionMenu
                      label={`管理 ${member.displayName}`}
                      actions={[
                        { label: '账号授权', onSelect: () => setAccess(member) },
                        member.status === 'active'
                          ? { label: '冻结成员', onSelect: () => change.mutate({ userId: member.userId, change: { status: 'suspended' } }) }
                          : { label: '恢复成员', onSelect: () => change.mutate({ userId: member.userId, change: { status: 'active' } }) },
                        { label: '移除成员', danger: true, onSelect: () => setRemoving(member) },
                      ]}
                    />
                  ) : mark ? (
                    <span className="members-protected">
                      {mark === '受保护' ? <ShieldMark /> : null}
                      {mark}
                    </span>
                  ) : null}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      {access ? <AccountAccessDialog member={access} onClose={() => setAccess(null)} /> : null}
      <DangerDialog
        open={removing !== null}
        title="移除成员"
        description={removing ? `移除后，“${removing.displayName}”将立即失去团队访问权限。` : ''}
        confirmLabel="确认移除"
        onConfirm={async () => {
          if (!removing) return;
          await remove.mutateAsync(removing.userId);
          setRemoving(null);
        }}
        onCancel={() => setRemoving(null)}
      />
    </div>
  );
}
