import { Dialog } from '../../ui/Dialog';

export const LEAVE_BLOCKED_TITLE = '暂时无法离开';

/** Why a sign-out, switch or exit did not happen; one acknowledgement closes it. */
export function LeaveBlockedDialog({ message, onClose }: { message: string | null; onClose: () => void }) {
  return (
    <Dialog
      open={message !== null}
      role="alertdialog"
      title={LEAVE_BLOCKED_TITLE}
      description={message}
      onClose={onClose}
      actions={
        <button type="button" className="btn btn-primary" onClick={onClose} data-autofocus>
          知道了
        </button>
      }
    />
  );
}
