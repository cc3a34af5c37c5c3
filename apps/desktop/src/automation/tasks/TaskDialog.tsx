// The frame of the add and edit dialogs: the fields, then the failure of the
// last attempt beside "取消" and the confirm button. The failure takes the
// room beside the buttons, so it moves neither them nor the fields.
import type { ReactNode } from 'react';

import { Dialog } from '../../ui/Dialog';
import { ErrorText } from '../../ui/ErrorText';

export interface TaskDialogProps {
  title: string;
  description: ReactNode;
  busy: boolean;
  confirmLabel: string;
  canConfirm: boolean;
  error: string | null;
  onConfirm(): void;
  onClose(): void;
  children: ReactNode;
}

export function TaskDialog({ title, description, busy, confirmLabel, canConfirm, error, onConfirm, onClose, children }: TaskDialogProps) {
  return (
    <Dialog
      open
      title={title}
      description={description}
      onClose={onClose}
      busy={busy}
      className="task-dialog"
      actions={
        <>
          {error ? <ErrorText className="task-dialog-error">{error}</ErrorText> : null}
          <button type="button" className="btn" onClick={onClose} disabled={busy}>
            取消
          </button>
          <button type="button" className="btn btn-primary" disabled={busy || !canConfirm} onClick={onConfirm}>
            {confirmLabel}
          </button>
        </>
      }
    >
      <div className="task-form">{children}</div>
    </Dialog>
  );
}
