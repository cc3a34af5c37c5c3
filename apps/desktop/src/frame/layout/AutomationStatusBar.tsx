// The automation status of the workspace (a scheduled run that failed or
// paused, a paused run to hand over): a bar that floats over the foot of the
// page instead of pushing it down, so nothing under the pointer moves when it
// appears, and that the user can close. A new status shows again.
import { useState } from 'react';

import { CloseIcon } from '../../ui/icons';
import type { AutomationStatus } from '../../workspace/workspaceContext';

export interface AutomationStatusBarProps {
  status: AutomationStatus | null;
  onOpenPaused(): void;
}

export function AutomationStatusBar({ status, onOpenPaused }: AutomationStatusBarProps) {
  const [closed, setClosed] = useState<AutomationStatus | null>(null);
  if (!status || status === closed) return null;
  return (
    <div className="status-bar" role="status">
      <span>{status.message}</span>
      {status.pausedRunId ? (
        <button type="button" className="btn btn-sm" onClick={onOpenPaused}>
          查看并继续
        </button>
      ) : null}
      <button type="button" className="icon-btn status-bar-close" aria-label="关闭任务提示" onClick={() => setClosed(status)}>
        <CloseIcon width={14} height={14} />
      </button>
    </div>
  );
}
