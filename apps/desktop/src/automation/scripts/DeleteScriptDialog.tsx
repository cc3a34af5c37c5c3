// Deleting a script: its references are checked first; a referenced script
// cannot be deleted, and a deletion the service refuses because of new
// references shows them afresh.
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router';

import { ApiError } from '../../api/client';
import { reloadIfUnknown } from '../../api/unknownOutcome';
import { PAGE_EVENTS, raisePageEvent } from '../../foundation/storage';
import { viewAddress } from '../../workspace/addresses';
import { Dialog } from '../../ui/Dialog';
import { DangerIcon } from '../../ui/icons';
import { automationApi } from '../../automation-engine';
import type { AutomationScript, AutomationScriptReference } from '../../automation-engine';
import { automationErrorText } from '../runs/errorText';
import { forgetScript, useScriptCache } from '../library/scriptQueries';
import { ErrorText } from '../../ui/ErrorText';

type Phase =
  | { kind: 'checking' }
  | { kind: 'failed'; error: string }
  | { kind: 'referenced'; references: AutomationScriptReference[] }
  | { kind: 'confirm'; error: string | null; deleting: boolean };

const TASK_STATES: Record<string, string> = { enabled: '已启用', paused: '已暂停', archived: '已归档' };

export interface DeleteScriptDialogProps {
  script: AutomationScript;
  onClose(): void;
  onDeleted(): void;
}

export function DeleteScriptDialog({ script, onClose, onDeleted }: DeleteScriptDialogProps) {
  const cache = useScriptCache();
  const [phase, setPhase] = useState<Phase>({ kind: 'checking' });

  const check = async (refusal: string | null = null) => {
    setPhase({ kind: 'checking' });
    try {
      const references = (await automationApi.listAutomationScriptReferences(script.id))?.items ?? [];
      setPhase(references.length > 0 ? { kind: 'referenced', references } : { kind: 'confirm', error: refusal, deleting: false });
    } catch (error) {
      setPhase({ kind: 'failed', error: automationErrorText(error, '检查脚本引用失败，请重试') });
    }
  };

  useEffect(() => {
    void check();
    // Checked once when the dialog opens; "重新检查" checks again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [script.id]);

  const remove = async () => {
    setPhase({ kind: 'confirm', error: null, deleting: true });
    try {
      await automationApi.deleteAutomationScript(script.id);
    } catch (error) {
      reloadIfUnknown(() => raisePageEvent(PAGE_EVENTS.automationScriptsChanged))(error);
      const message = automationErrorText(error, '删除脚本失败，请重试');
      if (error instanceof ApiError && error.status === 409) await check(message);
      else setPhase({ kind: 'confirm', error: message, deleting: false });
      return;
    }
    forgetScript(cache, script.id);
    onDeleted();
  };

  const busy = phase.kind === 'confirm' && phase.deleting;
  const close = (
    <button type="button" className="btn" disabled={busy} onClick={onClose} data-autofocus>
      {phase.kind === 'confirm' ? '取消' : '关闭'}
    </button>
  );

  if (phase.kind === 'checking') {
    return (
      <Dialog open title="正在检查脚本引用" description={`正在检查“${script.name}”的引用…`} onClose={onClose} actions={close}>
        <p className="automation-state-line" role="status">
          正在检查…
        </p>
      </Dialog>
    );
  }
  if (phase.kind === 'failed') {
    return (
      <Dialog
        open
        title="无法删除脚本"
        onClose={onClose}
        actions={
          <>
            {close}
            <button type="button" className="btn btn-primary" onClick={() => void check()}>
              重新检查
            </button>
          </>
        }
      >
        <ErrorText>{phase.error}</ErrorText>
      </Dialog>
    );
  }
  if (phase.kind === 'referenced') {
    return (
      <Dialog
        open
        title="脚本已被引用"
        description={`“${script.name}”被以下 ${phase.references.length} 项引用，暂不支持删除。`}
        onClose={onClose}
        actions={close}
      >
        <ul className="reference-list">
          {phase.references.map((reference) => (
            <ReferenceLine key={`${reference.kind}:${reference.id}`} reference={reference} />
          ))}
        </ul>
      </Dialog>
    );
  }
  return (
    <Dialog
      open
      role="alertdialog"
      icon={<DangerIcon />}
      title={`删除脚本“${script.name}”？`}
      description="未发现脚本引用。删除后，脚本及其全部版本将无法恢复。"
      busy={busy}
      onClose={onClose}
      actions={
        <>
          {close}
          <button type="button" className="btn btn-danger" disabled={busy} onClick={() => void remove()}>
            {busy ? '处理中…' : '删除脚本'}
          </button>
        </>
      }
    >
      {phase.error ? <ErrorText>{phase.error}</ErrorText> : null}
    </Dialog>
  );
}

function ReferenceLine({ reference }: { reference: AutomationScriptReference }) {
  const navigate = useNavigate();
  if (reference.kind === 'task') {
    const version = reference.version ? ` · v${reference.version}` : '';
    return (
      <li className="reference-line">
        <strong>{reference.accountName || reference.accountId}</strong>
        <span>{`账号任务 · ${reference.name}${version}`}</span>
        <span>{`状态：${TASK_STATES[reference.state ?? ''] ?? reference.state ?? ''}`}</span>
        {reference.accountId ? (
          <button
            type="button"
            className="btn btn-sm btn-ghost"
            onClick={() => navigate(viewAddress('accountAutomation', { accountId: reference.accountId }))}
          >
            前往账号自动化配置
          </button>
        ) : null}
      </li>
    );
  }
  return (
    <li className="reference-line">
      <strong>{reference.name}</strong>
      <span>{reference.kind === 'publication' ? '公开发布记录' : '引用脚本'}</span>
    </li>
  );
}
