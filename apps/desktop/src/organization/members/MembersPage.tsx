// The page "成员管理": the organisation's members with their roles and status,
// the open invitations, and for managers inviting and changing members.
import { useState } from 'react';

import { failureText } from '../../foundation/failureText';
import { PAGE_EVENTS, raisePageEvent } from '../../foundation/storage';
import { READ_FAILED } from '../../ui/QueryState';
import { usePageState, useSignedIn } from '../../workspace/workspaceContext';
import { PlusIcon } from '../../ui/icons';
import { SearchField } from '../../ui/SearchField';
import { SummaryFigures } from '../../ui/SummaryFigures';
import { InvitationList } from './InvitationList';
import { InviteDialog } from './InviteDialog';
import { filterMembers } from './memberRecords';
import { MemberTable } from './MemberTable';
import { useInvitationsQuery, useMembersQuery } from './memberQueries';
import './members.css';
import { ErrorText } from '../../ui/ErrorText';

export function MembersPage() {
  const { principal, permissions } = useSignedIn();
  const { memberSearch, setMemberSearch } = usePageState();
  const manager = permissions.manage;
  const members = useMembersQuery();
  const invitations = useInvitationsQuery(manager);
  const [inviting, setInviting] = useState(false);
  const all = members.data?.items ?? [];
  const shown = filterMembers(all, memberSearch);
  const actor = { userId: principal.user.id, role: principal.role };

  return (
    <section className="org-page" aria-labelledby="page-title">
      <header className="page-header page-header-top">
        <div>
          <p className="page-eyebrow">团队协作</p>
          <h1 id="page-title">成员管理</h1>
          <p className="page-description">管理团队成员、组织角色和访问状态</p>
        </div>
        <div className="page-header-actions">
          <button type="button" className="btn" onClick={() => raisePageEvent(PAGE_EVENTS.invitation, '')}>
            加入团队
          </button>
          {manager ? (
            <button type="button" className="btn btn-primary" onClick={() => setInviting(true)}>
              <PlusIcon />
              邀请成员
            </button>
          ) : null}
        </div>
      </header>

      <div className="page-toolbar">
        <SearchField value={memberSearch} placeholder="搜索成员姓名、邮箱或角色" label="搜索当前成员列表" onChange={setMemberSearch} />
      </div>

      <SummaryFigures
        figures={[
          { label: '团队成员', count: members.data?.items.length },
          { label: '正常使用', count: members.data?.items.filter((member) => member.status === 'active').length },
          { label: '待接受邀请', count: manager ? invitations.data?.items.length : 0 },
        ]}
      />

      {members.isPending ? (
        <p className="members-state" role="status">
          正在加载成员…
        </p>
      ) : members.isError ? (
        <ErrorText>{failureText(members.error, READ_FAILED)}</ErrorText>
      ) : shown.length === 0 ? (
        <p className="members-state">没有匹配的成员</p>
      ) : (
        <MemberTable actor={actor} members={shown} />
      )}

      {manager ? <InvitationList search={memberSearch} /> : null}
      {inviting ? <InviteDialog actorRole={principal.role} onClose={() => setInviting(false)} /> : null}
    </section>
  );
}
