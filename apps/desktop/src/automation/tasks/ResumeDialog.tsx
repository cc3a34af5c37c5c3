// "继续执行": the person confirms the account's browser is as it should be,
// then the paused run goes on.
import { Dialog } from '../../ui/Dialog';
import { ErrorText } from '../../ui/ErrorText';

export interface ResumeDialogProps {
  open: boolean;
  busy: boolean;
  error: string | null;
  onCancel(): void;
  onConfirm(): void;
}

export function ResumeDialog({ open, busy, error, onCancel, onConfirm }: ResumeDialogProps) {
  return (
    <Dialog
      open={open}
      title="继续执行"
      description="请先在此账号的浏览器中核对操作结果，确认后继续执行任务。"
      onClose={onCancel}
      busy={busy}
      actions={
        <>
          <button type="button" className="btn" onClick={onCancel} disabled={busy}>
            取消
          </button>
          <button type="button" className="btn btn-primary" onClick={onConfirm} disabled={busy} data-autofocus>
            {busy ? '继续执行中…' : '已核对，继续执行'}
          </button>
        </>
      }
    >
      {error ? <ErrorText>{error}</ErrorText> : null}
    </Dialog>
  );
}
