// The signed-in workspace's scheduled task runner, in the desktop window only.
import { useEffect } from 'react';

import { isDesktop } from '../../foundation/desktop';
import { PAGE_EVENTS, raisePageEvent } from '../../foundation/storage';
import { pageTimers } from '../../foundation/timers';
import { automationApi } from '../api/automationApi';
import { runAutomationTaskLocally } from '../interpreter';
import { startScheduledTaskRunner } from './scheduledTaskRunner';

export function useScheduledTaskRunner(): void {
  useEffect(() => {
    if (!isDesktop()) return undefined;
    return startScheduledTaskRunner({
      listDue: () => automationApi.listDueAutomationTasks(),
      runLocally: (task, progress, requestId) => runAutomationTaskLocally(task, progress, requestId),
      report: (detail) => raisePageEvent(PAGE_EVENTS.automationStatus, detail),
      timers: pageTimers,
    });
  }, []);
}
