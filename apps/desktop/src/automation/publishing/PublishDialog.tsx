// "公开发布": the description and the confirmation a public submission needs.
// A submission whose answer never came may have been made: it is not offered
// again (a second one would be another application).
import { useState } from 'react';

import { UnknownOutcome } from '../../api/unknownOutcome';

import { Dialog } from '../../ui/Dialog';
import { automationApi } from '../../automation-engine';
import type { AutomationScript } from '../../automation-engine';
import { automationErrorText } from '../runs/errorText';
import { ErrorText } from '../../ui/ErrorText';

export const DESCRIPTION_LIMIT = 8000;

export interface PublishDialogProps {
  script: AutomationScript;
  initialDescription?: string;
  onClose(): void;
  onSubmitted(): void;
}

export function PublishDialog({ script, initialDescription = '', onClose, onSubmitted }: PublishDialogProps) {
  const [description, setDescription] = useState(initialDescription);
  const [confirmed, setConfirmed] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [unknownSubmission, setUnknownSubmission] = useState(false);
  const ready = description.trim() !== '' && confirmed && !busy && !unknownSubmission;

  const submit = async () => {
    if (!ready) return;
    setBusy(true);
    setError(null);
    try {
      await automationApi.submitPublicScript(script.id, description.trim());
      onSubmitted();
    } catch (failure) {
      setUnknownSubmission(failure instanceof UnknownOutcome);
      setError(automationErrorText(failure, '提交审核失败，请重试'));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog
      open
      title="公开发布"
      description={`${script.name} · ${script.platform} · v${script.version}`}
      className="publish-dialog"
      busy={busy}
      onClose={onClose}
      actions={
        <>
          <button type="button" className="btn" disabled={busy} onClick={onClose}>
            取消
          </button>
          <button type="button" className="btn btn-primary" disabled={!ready} onClick={() => void submit()}>
            {busy ? '提交中…' : '提交审核'}
          </button>
        </>
      }
    >
      <p className="automation-muted">{`本次提交 v${script.version} 的已保存内容供审核，通过后其他用户可以使用或修改另存。`}</p>
      <p className="automation-muted">{`审核通过后将以 v${script.version} 发布。`}</p>
      <label className="field">
        <span className="field-label">用途与使用说明 *</span>
        <textarea
          className="input automation-textarea"
          rows={6}
          maxLength={DESCRIPTION_LIMIT}
          required
          value={description}
          placeholder="说明用途、操作步骤、运行条件及注意事项"
          onChange={(event) => setDescription(event.target.value)}
        />
      </label>
      <label className="automation-check">
        <input type="checkbox" checked={confirmed} onChange={(event) => setConfirmed(event.target.checked)} />
        我确认有权发布，内容不含敏感信息，且审核通过后不可撤回或删除。
      </label>
      {error ? <ErrorText>{error}</ErrorText> : null}
    </Dialog>
  );
}
