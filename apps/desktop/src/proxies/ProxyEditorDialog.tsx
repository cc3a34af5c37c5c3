// The dialog that adds a proxy or edits one.
import { useState, type FormEvent } from 'react';

import { Dialog } from '../ui/Dialog';
import { Select, type SelectOption } from '../ui/Select';
import { canSave, countryInput, EMPTY_PROXY_FORM, formOf, portInput, proxyBody, type ProxyForm } from './proxyForm';
import type { ProxyAuthType, ProxyRecord, ProxyType } from '../api/records/proxyRecord';
import { useSaveProxy } from './proxyQueries';
import { ErrorText } from '../ui/ErrorText';
import { errorMessage } from '../foundation/errorMessage';

const TYPE_OPTIONS: SelectOption<ProxyType>[] = [
  { value: 'http', label: 'HTTP', description: '常规 HTTP 代理' },
  { value: 'https', label: 'HTTPS', description: 'TLS 代理连接' },
  { value: 'socks5', label: 'SOCKS5', description: 'TCP 与域名转发' },
];

const AUTH_OPTIONS: SelectOption<ProxyAuthType>[] = [
  { value: 'none', label: '无需认证' },
  { value: 'username_password', label: '用户名和密码' },
];

export interface ProxyEditorDialogProps {
  /** The proxy to edit; null adds a new one. */
  proxy: ProxyRecord | null;
  onClose: () => void;
}

/** Shown while mounted; the parent mounts it afresh for each proxy. */
export function ProxyEditorDialog({ proxy, onClose }: ProxyEditorDialogProps) {
  const [form, setForm] = useState<ProxyForm>(() => (proxy ? formOf(proxy) : EMPTY_PROXY_FORM));
  const save = useSaveProxy();
  const title = proxy ? '编辑代理' : '添加代理';
  const change = (fields: Partial<ProxyForm>) => setForm((current) => ({ ...current, ...fields }));

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!canSave(form) || save.isPending) return;
    save.mutate({ id: proxy?.id, body: proxyBody(form) }, { onSuccess: onClose });
  };

  return (
    <Dialog
      open
      title={title}
      description="代理修改后会在账号下次启动时生效。"
      busy={save.isPending}
      onClose={onClose}
      className="proxy-editor"
    >
      <form className="proxy-editor-form" onSubmit={submit} noValidate>
        <Select<ProxyType>
          label="代理类型"
          value={form.type}
          options={TYPE_OPTIONS}
          onChange={(type) => change({ type })}
          disabled={save.isPending}
        />
        <div className="proxy-editor-row">
          <label className="field proxy-editor-host">
            <span className="field-label">主机地址</span>
            <input
              className="input"
              value={form.host}
              autoComplete="off"
              spellCheck={false}
              disabled={save.isPending}
              onChange={(event) => change({ host: event.target.value })}
              data-autofocus
            />
          </label>
          <label className="field proxy-editor-port">
            <span className="field-label">端口</span>
            <input
              className="input"
              value={form.port}
              inputMode="numeric"
              autoComplete="off"
              disabled={save.isPending}
              onChange={(event) => change({ port: portInput(event.target.value) })}
            />
          </label>
        </div>
        <label className="field">
          <span className="field-label">预期出口国家/地区（可选）</span>
          <input
            className="input"
            value={form.country}
            autoComplete="off"
            spellCheck={false}
            disabled={save.isPending}
            onChange={(event) => change({ country: countryInput(event.target.value) })}
          />
        </label>
        <Select<ProxyAuthType>
          label="认证方式"
          value={form.authType}
          options={AUTH_OPTIONS}
          onChange={(authType) => change({ authType })}
          disabled={save.isPending}
        />
        {form.authType === 'username_password' ? (
          <div className="proxy-editor-row">
            <label className="field">
              <span className="field-label">用户名</span>
              <input
                className="input"
                value={form.username}
                autoComplete="off"
                spellCheck={false}
                disabled={save.isPending}
                onChange={(event) => change({ username: event.target.value })}
              />
            </label>
            <label className="field">
              <span className="field-label">密码</span>
              <input
                className="input"
                type="password"
                value={form.password}
                autoComplete="new-password"
                disabled={save.isPending}
                onChange={(event) => change({ password: event.target.value })}
              />
            </label>
          </div>
        ) : null}
        {save.error ? <ErrorText>{errorMessage(save.error)}</ErrorText> : null}
        <footer className="dialog-actions">
          <button type="button" className="btn" disabled={save.isPending} onClick={onClose}>
            取消
          </button>
          <button type="submit" className="btn btn-primary" disabled={!canSave(form) || save.isPending}>
            {save.isPending ? '保存中…' : proxy ? '保存修改' : '添加代理'}
          </button>
        </footer>
      </form>
    </Dialog>
  );
}
