// The account of a run paused for a person, so that the frame can open that
// account's automation view, where the run is resumed.
import { accountsApi } from '../../api/service';
import { automationApi } from '../../automation-engine';
import type { AccountRef } from '../../workspace/workspaceContext';

export async function pausedRunAccount(runId: string): Promise<AccountRef> {
  const run = await automationApi.getAutomationRun(runId);
  return accountsApi.get(run.accountId);
}
