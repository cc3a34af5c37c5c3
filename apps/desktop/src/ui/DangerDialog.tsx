// The confirmation asked before an action that cannot simply be undone.
import { useState, type ReactNode } from 'react';

import { Dialog } from './Dialog';
import { DangerIcon } from './icons';
import './DangerDialog.css';
import { ErrorText } from './ErrorText';

export interface DangerDialogProps {
  open: boolean;
  title: ReactNode;
  description: ReactNode;
  /** The confirm button's label, e.g. "归档". */
  confirmLabel: string;
  /** The confirm button's label while the action runs. */
  pendingLabel?: string;
  /** The action; while its promise is pending the dialog is busy. */
  onConfirm: () => void | Promise<unknown>;
  /** Cancel: "取消", "关闭", Escape or a press on the backdrop. */
  onCancel: () => void;
  /** Busy from outside, for actions the parent tracks itself. */
  pending?: boolean;
  /** A failure of the action to show inside the dialog. */
  error?: string | null;
}

/**
 * A modal alert dialog: danger icon, title, description, the close button
 * "关闭" and the buttons "取消" and the confirm button. While the action is
 * pending the confirm button reads "处理中…" (or `pendingLabel`) and every way out (close button,
 * "取消", Escape, backdrop) is disabled. The focus starts on "取消". The
 * parent closes the dialog when the action succeeds; a rejected action ends
 * the pending state and is the parent's to report (through `error`).
 */
export function DangerDialog({
  open,
  title,
  description,
  confirmLabel,
  pendingLabel = '处理中…',
  onConfirm,
  onCancel,
  pending = false,
  error,
}: DangerDialogProps) {
  const [running, setRunning] = useState(false);
  const busy = pending || running;

  const confirm = async () => {
    if (busy) return;
    setRunning(true);
    try {
      await onConfirm();
    } catch {
      // Reported by the parent through `error`.
    } finally {
      setRunning(false);
    }
  };

  return (
    <Dialog
      open={open}
      role="alertdialog"
      className="danger-dialog"
      title={title}
      description={description}
      icon={<DangerIcon />}
      busy={busy}
      onClose={onCancel}
      actions={
        <>
          <button type="button" className="btn" disabled={busy} onClick={onCancel} data-autofocus>
            取消
          </button>
          <button type="button" className="btn btn-danger" disabled={busy} onClick={() => void confirm()}>
            {busy ? pendingLabel : confirmLabel}
          </button>
        </>
      }
    >
      {error ? <ErrorText>{error}</ErrorText> : null}
    </Dialog>
  );
}
