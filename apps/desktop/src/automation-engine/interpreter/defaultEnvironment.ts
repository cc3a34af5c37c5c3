// The page's interpreter environment: the real service, shell and roads.
import { localTaskGuard, shellCall } from '../../accounts';
import { isDesktop } from '../../foundation/desktop';
import { automationApi } from '../api/automationApi';
import { readAutomationRunAsset } from '../api/runAsset';
import type { NodeExecutionResult } from '../contract/nodeContract';
import { accountRoads } from './accountRoads';
import type { InterpreterEnvironment } from './environment';
import { pageTimers } from '../../foundation/timers';

export const defaultEnvironment: InterpreterEnvironment = {
  service: automationApi,
  shell: {
    prepareSession: (sessionId) => shellCall('prepare_automation_session', { sessionId }),
    waitSession: async (sessionId) => {
      await shellCall('wait_automation_session', { sessionId });
    },
    executeNode: async (args) => ((await shellCall('execute_automation_node', args)) ?? {}) as NodeExecutionResult,
  },
  roads: accountRoads,
  readAsset: readAutomationRunAsset,
  clock: pageTimers,
  newId: () => crypto.randomUUID(),
  isDesktop,
  beginLocalTask: () => localTaskGuard.beginTask(),
};
