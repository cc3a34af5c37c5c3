// A run paused elsewhere (the scheduled runner, another page) that the
// workspace hands over: when it belongs to this account, its task is chosen
// and marked paused.
import { useEffect } from 'react';

import { usePageState } from '../../workspace/workspaceContext';
import { automationApi } from '../../automation-engine';
import type { PausedTaskRun } from './useTaskActions';

export function usePausedHandover(accountId: string, onPaused: (paused: PausedTaskRun) => void): void {
  const pausedRunId = usePageState().automationStatus?.pausedRunId;
  useEffect(() => {
    if (!pausedRunId) return undefined;
    let current = true;
    automationApi.getAutomationRun(pausedRunId).then(
      (run) => {
        if (current && run.accountId === accountId) onPaused({ runId: run.id, taskId: run.taskId });
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [pausedRunId, accountId, onPaused]);
}
