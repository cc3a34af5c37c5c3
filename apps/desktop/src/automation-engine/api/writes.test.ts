import { describe } from 'vitest';

import { itTellsLostAnswersAsUnknown } from '../../testing/writeOutcomes';
import { automationApi } from './automationApi';

const ID = '0c7f3c2e-1111-4a4a-8a8a-000000000001';
const TASK_CHANGE = {
  versionPolicy: 'latest',
  scriptVersion: 0,
  inputs: {},
  scheduledAt: null,
  executionTarget: 'local',
  state: 'enabled',
};

describe('an automation change whose answer never came', () => {
  itTellsLostAnswersAsUnknown([
    ['script delete', `DELETE /automation/scripts/${ID}`, () => automationApi.deleteAutomationScript(ID)],
    ['public submission', `POST /automation/scripts/${ID}/public`, () => automationApi.submitPublicScript(ID, '说明')],
    ['submission withdrawal', `POST /automation/public-submissions/${ID}/3/withdraw`, () => automationApi.withdrawPublicSubmission(ID, 3)],
    ['task edit', `PATCH /automation/tasks/${ID}`, () => automationApi.updateAutomationTask(ID, TASK_CHANGE)],
    ['task pause', `PATCH /automation/tasks/${ID}`, () => automationApi.setAutomationTaskState(ID, 'paused')],
    ['run delete', `DELETE /automation/runs/${ID}`, () => automationApi.deleteAutomationRun(ID)],
    ['recording delete', `DELETE /automation/recordings/${ID}`, () => automationApi.deleteAutomationRecording(ID)],
  ]);
});
