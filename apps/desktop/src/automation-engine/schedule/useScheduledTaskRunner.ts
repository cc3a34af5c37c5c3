// The signed-in workspace's scheduled task runner, in the desktop window only.
// It tells which task it runs now, and a run that ends refreshes the run lists
// that show it.
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';

import { isDesktop } from '../../foundation/desktop';
import { PAGE_EVENTS, raisePageEvent } from '../../foundation/storage';
import { pageTimers } from '../../foundation/timers';
import { automationApi } from '../api/automationApi';
import { runQueryKeys } from '../api/runQueryKeys';
import { runAutomationTaskLocally } from '../interpreter';
import { startScheduledTaskRunner } from './scheduledTaskRunner';

/** The id of the task whose scheduled run is under way, or null. */
export function useScheduledTaskRunner(): string | null {
  const client = useQueryClient();
  const [runningTaskId, setRunningTaskId] = useState<string | null>(null);
  useEffect(() => {
    if (!isDesktop()) return undefined;
    return startScheduledTaskRunner({
      listDue: () => automationApi.listDueAutomationTasks(),
      runLocally: (task, progress, requestId) => runAutomationTaskLocally(task, progress, requestId),
      began: (task) => setRunningTaskId(task.id),
      report: (detail) => raisePageEvent(PAGE_EVENTS.automationStatus, detail),
      ended: (task) => {
        setRunningTaskId(null);
        void client.invalidateQueries({ queryKey: runQueryKeys.ofTask(task.id) });
        void client.invalidateQueries({ queryKey: runQueryKeys.ofScript(task.scriptId) });
      },
      timers: pageTimers,
    });
  }, [client]);
  return runningTaskId;
}
