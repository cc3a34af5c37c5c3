// "新建录制": choose the account browser to record in, then open it with the
// recorder armed.
import { useQuery } from '@tanstack/react-query';
import { useMemo, useState } from 'react';

import type { Account } from '../../api/records/accountRecord';
import { listRuntimes, useStartAccountMutation } from '../../accounts';
import { isDesktop } from '../../foundation/desktop';
import { automationErrorText } from '../runs';
import { Dialog } from '../../ui/Dialog';
import { Select, type SelectOption } from '../../ui/Select';
import { QueryFailure } from '../../ui/QueryState';
import { listOperableAccounts } from './operableAccounts';
import { openRecordingBrowser, type OpenedRecording } from './startRecording';
import { ErrorText } from '../../ui/ErrorText';

const ENVIRONMENTS_KEY = ['automation', 'recordings', 'environments'] as const;

interface Environment {
  account: Account;
  runningHere: boolean;
}

function environmentDescription({ account, runningHere }: Environment): string {
  if (account.state === 'recovering') return '待恢复，请先处理账号数据';
  if (account.state === 'proxy_error') return '代理异常，请先检查连接';
  if (runningHere) return '本机浏览器正在运行';
  if (account.state === 'in_use') return '其他设备或云端正在使用';
  return '可用';
}

const choosable = ({ account, runningHere }: Environment) => account.state === 'available' || runningHere;

async function loadEnvironments(): Promise<Environment[]> {
  const [accounts, runtimes] = await Promise.all([listOperableAccounts(), listRuntimes()]);
  const running = new Set(runtimes.filter((runtime) => runtime.status === 'running').map((runtime) => runtime.accountId));
  return accounts.map((account) => ({ account, runningHere: running.has(account.id) }));
}

export interface NewRecordingDialogProps {
  onClose(): void;
  /** The recorder is armed: the dialog closes with this notice. */
  /** The recording browser runs and its recorder is armed. */
  onOpened(opened: OpenedRecording): void;
}

export function NewRecordingDialog({ onClose, onOpened }: NewRecordingDialogProps) {
  const desktop = isDesktop();
  const environments = useQuery({ queryKey: ENVIRONMENTS_KEY, queryFn: loadEnvironments, enabled: desktop, retry: false, gcTime: 0 });
  const start = useStartAccountMutation();
  const [accountId, setAccountId] = useState<string | null>(null);
  const [opening, setOpening] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const options = useMemo<SelectOption[]>(
    () =>
      (environments.data ?? []).map((environment) => ({
        value: environment.account.id,
        label: `${environment.account.platform} · ${environment.account.displayName}`,
        description: environmentDescription(environment),
        disabled: !choosable(environment),
      })),
    [environments.data],
  );

  const open = async () => {
    if (!accountId || opening) return;
    setOpening(true);
    setError(null);
    try {
      const recordingId = await openRecordingBrowser(accountId, (input) => start.mutateAsync(input));
      const account = environments.data?.find((environment) => environment.account.id === accountId)?.account;
      onOpened({ recordingId, accountId, accountName: account?.displayName });
    } catch (failure) {
      setError(automationErrorText(failure, '无法打开录制浏览器'));
    } finally {
      setOpening(false);
    }
  };

  const loading = desktop && environments.isPending;
  const empty = desktop && environments.isSuccess && options.length === 0;

  return (
    <Dialog
      open
      title="新建录制"
      description="选择一个账号浏览器作为录制环境。生成的脚本按平台复用，执行时再选择账号。"
      busy={opening}
      onClose={onClose}
      className="recording-dialog"
      actions={
        <>
          <button type="button" className="btn" disabled={opening} onClick={onClose}>
            取消
          </button>
          <button type="button" className="btn btn-primary" disabled={!desktop || opening || !accountId} onClick={() => void open()}>
            {opening ? '正在打开…' : '打开录制浏览器'}
          </button>
        </>
      }
    >
      {!desktop ? (
        <p className="alert" role="status">
          请在 Ostrelin 桌面客户端中开始录制。
        </p>
      ) : environments.isError ? (
        <QueryFailure
          className="recording-dialog-state"
          compact
          text={automationErrorText(environments.error, '浏览器环境未能加载')}
          onRetry={() => void environments.refetch()}
        />
      ) : empty ? (
        <p className="recording-dialog-state" role="status">
          还没有可操作的账号，请先在浏览器账号中创建或取得操作权限。
        </p>
      ) : (
        <Select
          label="录制用浏览器环境"
          value={accountId}
          options={options}
          onChange={setAccountId}
          placeholder={loading ? '正在加载浏览器环境…' : '选择浏览器环境'}
          disabled={loading || opening}
          searchable
        />
      )}
      {error ? <ErrorText>{error}</ErrorText> : null}
    </Dialog>
  );
}
