// "授权连接 {provider}": which browser opens the platform's authorization page.
import { useState, type FormEvent } from 'react';

import { isDesktopFlag } from '../../foundation/desktop';
import { Dialog } from '../../ui/Dialog';
import { ACCOUNT_NEEDS_DESKTOP } from './authorizationOpener';
import { BrowserAccountSelect } from './BrowserAccountSelect';
import { ErrorText } from '../../ui/ErrorText';

export interface AuthorizationDialogProps {
  providerName: string;
  /** The account to start with (the bound one when re-authorizing). */
  preselected: { id: string | null; name?: string | null };
  pending: boolean;
  error: string | null;
  /** The last attempt may have made the connection: it is not offered again. */
  outcomeUnknown?: boolean;
  onSubmit(accountId: string | null): void;
  onClose(): void;
}

export function AuthorizationDialog({
  providerName,
  preselected,
  pending,
  error,
  outcomeUnknown = false,
  onSubmit,
  onClose,
}: AuthorizationDialogProps) {
  const [accountId, setAccountId] = useState(preselected.id ?? '');
  const needsDesktop = accountId !== '' && !isDesktopFlag();
  const title = `授权连接 ${providerName}`;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (pending || needsDesktop || outcomeUnknown) return;
    onSubmit(accountId || null);
  };

  return (
    <Dialog
      open
      title={title}
      description="选择用于授权的浏览器，然后前往平台完成授权。"
      closeLabel="关闭授权窗口"
      busy={pending}
      onClose={onClose}
      className="pc-dialog"
    >
      <form className="pc-form" onSubmit={submit} noValidate>
        <BrowserAccountSelect
          label="浏览器账号（可选）"
          none="不选择，使用系统默认浏览器"
          searchPlaceholder="搜索浏览器账号"
          value={accountId}
          onChange={setAccountId}
          preselected={preselected}
          disabled={pending}
        />
        <p className="pc-field-note">
          {accountId
            ? '使用所选账号的指纹浏览器打开授权页，并保存该关联。请先关闭该账号正在运行的浏览器。'
            : '使用系统默认浏览器打开授权页，无需创建浏览器账号。'}
        </p>
        {needsDesktop ? (
          <p className="alert alert-warning" role="status">
            {ACCOUNT_NEEDS_DESKTOP}
          </p>
        ) : null}
        {error ? <ErrorText>{error}</ErrorText> : null}
        <div className="dialog-actions">
          <button type="button" className="btn" disabled={pending} onClick={onClose}>
            取消
          </button>
          <button type="submit" className="btn btn-primary" disabled={pending || needsDesktop || outcomeUnknown}>
            {pending ? '正在发起授权…' : title}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
