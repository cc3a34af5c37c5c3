// The signed-in workspace's scheduled task runner, in the desktop window only.
// A run that ends refreshes the run lists that show it.
import { useQueryClient } from '@tanstack/react-query';
import { useEffect } from 'react';

import { isDesktop } from '../../foundation/desktop';
import { PAGE_EVENTS, raisePageEvent } from '../../foundation/storage';
import { pageTimers } from '../../foundation/timers';
import { automationApi } from '../api/automationApi';
import { runQueryKeys } from '../api/runQueryKeys';
import { runAutomationTaskLocally } from '../interpreter';
import { startScheduledTaskRunner } from './scheduledTaskRunner';

export function useScheduledTaskRunner(): void {
  const client = useQueryClient();
  useEffect(() => {
    if (!isDesktop()) return undefined;
    return startScheduledTaskRunner({
      listDue: () => automationApi.listDueAutomationTasks(),
      runLocally: (task, progress, requestId) => runAutomationTaskLocally(task, progress, requestId),
      report: (detail) => raisePageEvent(PAGE_EVENTS.automationStatus, detail),
      ended: (task) => {
        void client.invalidateQueries({ queryKey: runQueryKeys.ofTask(task.id) });
        void client.invalidateQueries({ queryKey: runQueryKeys.ofScript(task.scriptId) });
      },
      timers: pageTimers,
    });
  }, [client]);
}
