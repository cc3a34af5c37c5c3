// "账号授权": which of the organisation's accounts a member may see or operate.
import { useState } from 'react';

import { Dialog } from '../../ui/Dialog';
import { Select } from '../../ui/Select';
import { ACCESS_LEVELS, accessBody, type MemberRecord } from './memberRecords';
import { useAccessQuery, useSaveAccess } from './memberQueries';
import { ErrorText } from '../../ui/ErrorText';
import { errorMessage } from '../../foundation/errorMessage';

export function AccountAccessDialog({ member, onClose }: { member: MemberRecord; onClose: () => void }) {
  const query = useAccessQuery(member.userId);
  const save = useSaveAccess(member.userId);
  const [chosen, setChosen] = useState<ReadonlyMap<string, string>>(new Map());
  const entries = query.data?.items ?? [];
  const label = `${member.displayName} 的账号权限`;

  const submit = () => {
    if (save.isPending || !query.data) return;
    save.mutate(accessBody(entries, chosen), { onSuccess: onClose });
  };

  let body;
  if (query.isPending)
    body = (
      <p className="member-dialog-state" role="status">
        正在加载账号…
      </p>
    );
  else if (query.isError) body = <ErrorText>{errorMessage(query.error)}</ErrorText>;
  else if (entries.length === 0) body = <p className="member-dialog-state">团队还没有账号</p>;
  else {
    body = (
      <ul className="member-access-list">
        {entries.map((entry) => (
          <li key={entry.accountId}>
            <div>
              <div className="member-access-name">{entry.displayName}</div>
              <div className="member-access-platform">{entry.platform}</div>
            </div>
            <Select
              ariaLabel={label}
              compact
              value={chosen.get(entry.accountId) ?? entry.role}
              options={ACCESS_LEVELS}
              disabled={save.isPending}
              onChange={(level) => setChosen((current) => new Map(current).set(entry.accountId, level))}
            />
          </li>
        ))}
      </ul>
    );
  }

  return (
    <Dialog
      open
      title={
        <>
          <span className="member-dialog-eyebrow" aria-hidden="true">
            账号授权
          </span>
          {label}
        </>
      }
      description="设置此成员可以查看或操作的账号"
      busy={save.isPending}
      onClose={onClose}
      className="member-dialog member-access-dialog"
      actions={
        <>
          <button type="button" className="btn" disabled={save.isPending} onClick={onClose}>
            取消
          </button>
          <button type="button" className="btn btn-primary" disabled={save.isPending || !query.data} onClick={submit}>
            {save.isPending ? '保存中…' : '保存授权'}
          </button>
        </>
      }
    >
      {body}
      {save.isError ? <ErrorText>{errorMessage(save.error)}</ErrorText> : null}
    </Dialog>
  );
}
