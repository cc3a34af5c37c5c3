// The open invitations (managers only): copy their code or link, resend, revoke.
import { useState } from 'react';

import { invitationsApi } from '../../api/service';
import { DangerDialog } from '../../ui/DangerDialog';
import { QueryState } from '../../ui/QueryState';
import { roleLabel } from '../../workspace/roles';
import { copyFailureText, copyToClipboard } from './clipboard';
import { deliveryText, filterInvitations, type OpenInvitation } from './memberRecords';
import { useInvitationsQuery, useResendInvitation, useRevokeInvitation } from './memberQueries';
import { dayText } from '../../foundation/dateText';
import { failureText } from '../../foundation/failureText';
import { ErrorText } from '../../ui/ErrorText';
import { figureText } from '../../ui/SummaryFigures';

const RESEND_FAILED = '发送失败，请重试';

type Copying = { id: string; what: 'code' | 'link'; done: boolean } | null;

export function InvitationList({ search }: { search: string }) {
  const query = useInvitationsQuery(true);
  const resend = useResendInvitation();
  const revoke = useRevokeInvitation();
  const [copying, setCopying] = useState<Copying>(null);
  const [resendingId, setResendingId] = useState<string | null>(null);
  const [revoking, setRevoking] = useState<OpenInvitation | null>(null);
  const [error, setError] = useState<string | null>(null);
  const all = query.data?.items ?? [];
  const shown = filterInvitations(all, search);
  const copyBusy = copying !== null && !copying.done;

  const copy = (invitation: OpenInvitation, what: 'code' | 'link') => {
    if (copyBusy) return;
    setError(null);
    setCopying({ id: invitation.id, what, done: false });
    // Started inside the click: the link is handed over while it is still being fetched.
    const text = what === 'code' ? (invitation.code ?? '') : invitationsApi.link(invitation.id).then((answer) => answer.link);
    copyToClipboard(text).then(
      () => setCopying({ id: invitation.id, what, done: true }),
      (failure: unknown) => {
        setCopying(null);
        setError(copyFailureText(failure));
      },
    );
  };

  const resendOne = (invitation: OpenInvitation) => {
    if (resendingId !== null) return;
    setError(null);
    setResendingId(invitation.id);
    resend.mutate(invitation.id, {
      onError: (failure) => setError(failureText(failure, RESEND_FAILED)),
      onSettled: () => setResendingId(null),
    });
  };

  const body = (
    <QueryState
      query={query}
      className="members-state"
      loading="正在加载邀请…"
      retryLabel="重新加载"
      empty={shown.length === 0 ? <p className="members-state">{all.length > 0 ? '没有匹配的邀请' : '暂无待接受邀请'}</p> : null}
    >
      <ul className="list-box members-invitations">
        {shown.map((invitation) => {
          const resending = resendingId === invitation.id;
          const copied = (what: 'code' | 'link') => copying?.id === invitation.id && copying.what === what;
          return (
            <li key={invitation.id}>
              <div className="members-invitation-main">
                <div className="members-invitation-email">{invitation.email}</div>
                <div className="members-invitation-meta">
                  <span className={`members-role members-role-${invitation.role}`}>{roleLabel(invitation.role)}</span>
                  <span>{dayText(invitation.expiresAt)} 到期</span>
                  <span className={`members-delivery members-delivery-${invitation.deliveryStatus ?? 'none'}`}>
                    {deliveryText(invitation.deliveryStatus, resending)}
                  </span>
                </div>
              </div>
              <div className="members-invitation-actions">
                {invitation.code ? (
                  <button type="button" className="btn btn-sm" disabled={copyBusy} onClick={() => copy(invitation, 'code')}>
                    {copied('code') && copying?.done ? '邀请码已复制' : '复制邀请码'}
                  </button>
                ) : null}
                <button type="button" className="btn btn-sm" disabled={copyBusy} onClick={() => copy(invitation, 'link')}>
                  {copied('link') ? (copying?.done ? '已复制' : '复制中…') : '复制链接'}
                </button>
                <button
                  type="button"
                  className="btn btn-sm"
                  disabled={resendingId !== null || invitation.deliveryStatus === 'sending'}
                  onClick={() => resendOne(invitation)}
                >
                  {resending ? '发送中…' : '重新发送'}
                </button>
                <button type="button" className="btn btn-sm btn-ghost" onClick={() => setRevoking(invitation)}>
                  撤销
                </button>
              </div>
            </li>
          );
        })}
      </ul>
    </QueryState>
  );

  return (
    <section className="members-section" aria-labelledby="members-invitations-title">
      <header className="members-section-header">
        <h2 id="members-invitations-title">
          待接受邀请 <span className="members-count">{figureText(query.data?.items.length)}</span>
        </h2>
        <p>邀请在接受前可以撤销，默认 7 天有效</p>
      </header>
      {body}
      {error ? <ErrorText>{error}</ErrorText> : null}
      <DangerDialog
        open={revoking !== null}
        title="撤销邀请"
        description={revoking ? `撤销发送给 ${revoking.email} 的邀请吗？` : ''}
        confirmLabel="确认撤销"
        onConfirm={async () => {
          if (!revoking) return;
          await revoke.mutateAsync(revoking.id);
          setRevoking(null);
        }}
        onCancel={() => setRevoking(null)}
      />
    </section>
  );
}
