// "邀请成员": an address and a role; after sending, the invitation's code (or
// link) to hand over, with how its mail went.
import { useState, type FormEvent } from 'react';

import { Dialog } from '../../ui/Dialog';
import { Select } from '../../ui/Select';
import { assignableRoles, roleLabel, type Role } from '../../workspace/roles';
import { copyFailureText, copyToClipboard } from './clipboard';
import { createdDescription, invitationValue, type CreatedInvitation } from './memberRecords';
import { useInvite } from './memberQueries';
import { ErrorText } from '../../ui/ErrorText';
import { errorMessage } from '../../foundation/errorMessage';

export function InviteDialog({ actorRole, onClose }: { actorRole: string; onClose: () => void }) {
  const roles = assignableRoles(actorRole);
  const [email, setEmail] = useState('');
  const [role, setRole] = useState<Role>(roles.includes('member') ? 'member' : (roles[0] ?? 'member'));
  const invite = useInvite();
  const [created, setCreated] = useState<CreatedInvitation | null>(null);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const address = email.trim();
    if (!address || invite.isPending) return;
    invite.mutate({ email: address, role }, { onSuccess: (answer) => setCreated(answer) });
  };

  if (created) return <CreatedView created={created} onClose={onClose} />;

  return (
    <Dialog
      open
      title="邀请成员"
      description="邀请仅对指定邮箱有效，7 天后过期"
      busy={invite.isPending}
      onClose={onClose}
      className="member-dialog"
    >
      <form className="member-form" onSubmit={submit} noValidate>
        <label className="field">
          <span className="field-label">成员邮箱</span>
          <input
            className="input"
            type="email"
            value={email}
            placeholder="name@company.com"
            autoComplete="off"
            disabled={invite.isPending}
            onChange={(event) => setEmail(event.target.value)}
            data-autofocus
          />
        </label>
        <Select<Role>
          label="组织角色"
          value={role}
          options={roles.map((value) => ({ value, label: roleLabel(value) }))}
          onChange={setRole}
          disabled={invite.isPending}
        />
        {invite.isError ? <ErrorText>{errorMessage(invite.error)}</ErrorText> : null}
        <div className="dialog-actions">
          <button type="button" className="btn" disabled={invite.isPending} onClick={onClose}>
            取消
          </button>
          <button type="submit" className="btn btn-primary" disabled={!email.trim() || invite.isPending}>
            {invite.isPending ? '发送中…' : '发送邀请'}
          </button>
        </div>
      </form>
    </Dialog>
  );
}

function CreatedView({ created, onClose }: { created: CreatedInvitation; onClose: () => void }) {
  const shown = invitationValue(created);
  const [copyState, setCopyState] = useState<{ done: boolean; error: string | null }>({ done: false, error: null });
  const copy = () => {
    setCopyState({ done: false, error: null });
    copyToClipboard(shown.value).then(
      () => setCopyState({ done: true, error: null }),
      (error: unknown) => setCopyState({ done: false, error: copyFailureText(error) }),
    );
  };
  return (
    <Dialog
      open
      title="邀请已创建"
      description={createdDescription(created.deliveryStatus)}
      onClose={onClose}
      className="member-dialog"
      actions={
        <button type="button" className="btn btn-primary" onClick={onClose} data-autofocus>
          完成
        </button>
      }
    >
      <div className="member-created">
        <span className="field-label">{shown.label}</span>
        <div className="member-created-value">
          <code>{shown.value}</code>
          <button type="button" className="btn btn-sm" onClick={copy}>
            {copyState.done ? '已复制' : shown.copyLabel}
          </button>
        </div>
        {copyState.error ? <ErrorText>{copyState.error}</ErrorText> : null}
        <p className="member-created-meta">
          {created.email} · {roleLabel(created.role)}
        </p>
      </div>
    </Dialog>
  );
}
