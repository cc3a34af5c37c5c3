// "连接设置": a connection's name, remark and bound browser account.
import { useMutation, useQueryClient } from '@tanstack/react-query';
import { useState, type FormEvent } from 'react';

import { BrowserAccountSelect } from './BrowserAccountSelect';
import { platformService } from './platformService';
import { reloadConnection, storeSavedConnection, useProviders } from './platformQueries';
import { NAME_LIMIT, REMARK_LIMIT, providerOf, type PlatformConnection } from './platformRecords';
import { ErrorText } from '../../ui/ErrorText';
import { errorMessage } from '../../foundation/errorMessage';
import { reloadIfUnknown } from '../../api/unknownOutcome';

export function ConnectionSettings({ connection, onDone }: { connection: PlatformConnection; onDone(): void }) {
  const client = useQueryClient();
  const providers = useProviders();
  const provider = providerOf(providers.data?.items, connection.providerKey);
  const [name, setName] = useState(connection.name);
  const [remark, setRemark] = useState(connection.remark ?? '');
  const [accountId, setAccountId] = useState(connection.browserAccountId ?? '');
  const save = useMutation({
    mutationFn: () =>
      platformService.change(
        connection.id,
        { providerKey: connection.providerKey, name: name.trim(), remark, browserAccountId: accountId || null },
        connection.revision,
      ),
    onSuccess: async (saved) => {
      await storeSavedConnection(client, saved);
      onDone();
    },
    onError: reloadIfUnknown(() => reloadConnection(client, connection.id)),
  });

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (name.trim() && !save.isPending) save.mutate();
  };

  return (
    <section className="pc-page" aria-labelledby="page-title">
      <header className="page-header page-header-top">
        <div>
          <h1 id="page-title">连接设置</h1>
          <p className="page-description">{connection.name}</p>
        </div>
        <div className="page-header-actions">
          <button type="button" className="btn" disabled={save.isPending} onClick={onDone}>
            返回
          </button>
        </div>
      </header>
      <form className="pc-form pc-settings" onSubmit={submit} noValidate>
        <label className="field">
          <span className="field-label">平台</span>
          <input className="input" value={provider?.name ?? connection.providerKey} disabled readOnly />
        </label>
        <label className="field">
          <span className="field-label">连接名称</span>
          <input
            className="input"
            value={name}
            maxLength={NAME_LIMIT}
            required
            placeholder="例如：品牌官方账号"
            disabled={save.isPending}
            onChange={(event) => setName(event.target.value)}
          />
        </label>
        <label className="field">
          <span className="field-label">备注</span>
          <textarea
            className="input pc-remark"
            rows={3}
            value={remark}
            maxLength={REMARK_LIMIT}
            disabled={save.isPending}
            onChange={(event) => setRemark(event.target.value)}
          />
        </label>
        <BrowserAccountSelect
          label="绑定浏览器账号（可选）"
          none="不绑定浏览器账号"
          searchPlaceholder="按名称搜索已有账号"
          value={accountId}
          onChange={setAccountId}
          preselected={{ id: connection.browserAccountId, name: connection.browserAccountName }}
          noteLimit
          disabled={save.isPending}
        />
        <p className="pc-field-note">授权时默认使用此浏览器账号，也可在授权前更换。</p>
        {provider && !provider.configured ? (
          <p className="alert alert-warning">{`${provider.message ?? ''}。配置完成后可重新授权。`}</p>
        ) : null}
        {save.isError ? <ErrorText>{errorMessage(save.error)}</ErrorText> : null}
        <div className="dialog-actions">
          <button type="button" className="btn" disabled={save.isPending} onClick={onDone}>
            取消
          </button>
          <button type="submit" className="btn btn-primary" disabled={!name.trim() || save.isPending}>
            {save.isPending ? '保存中…' : '保存连接'}
          </button>
        </div>
      </form>
    </section>
  );
}
