// The interpreter's operations bound to one environment and one table of
// paused runs. The page uses the instance in index.ts; tests make their own.
import type { AutomationRun, AutomationTask } from '../api/records';
import type { RunInputs } from '../graph/graphTypes';
import { startDirectRun, type StartedRun } from './directRun';
import type { InterpreterEnvironment, Progress, SessionLease } from './environment';
import { MESSAGES } from './errors';
import { executeAutomationGraph, type GraphRun } from './executeGraph';
import { saveFailureScreenshot } from './failureScreenshot';
import { PausedRunTable } from './runCursor';
import { TaskRunner } from './runTask';
import { acquireAutomationSession, type SessionFailureHook } from './session';

export interface AutomationInterpreter {
  pausedRuns: PausedRunTable;
  runAutomationTask(task: AutomationTask, progress: Progress, requestId?: string, run?: AutomationRun): Promise<AutomationRun>;
  resumeAutomationRun(runId: string, progress: Progress): Promise<AutomationRun>;
  /** Desktop only; one local task until the run settles. */
  startAutomationScriptRun(
    scriptId: string,
    accountId: string,
    scriptVersion: number,
    inputs: RunInputs,
    progress: Progress,
    requestId: string,
    precheck?: () => Promise<void> | void,
  ): Promise<StartedRun>;
  runScriptAndWait(...args: Parameters<AutomationInterpreter['startAutomationScriptRun']>): Promise<AutomationRun>;
  /** Desktop only; one local task until the run settles. */
  runAutomationTaskLocally(task: AutomationTask, progress: Progress, requestId?: string): Promise<AutomationRun>;
  /** Desktop only; one local task until the run settles. */
  resumeAutomationRunLocally(runId: string, progress: Progress): Promise<AutomationRun>;
  acquireAutomationSession(accountId: string, onFailure: SessionFailureHook): Promise<SessionLease>;
  executeAutomationGraph(run: GraphRun): Promise<void>;
  saveFailureScreenshot(runId: string, lease: SessionLease, progress: Progress): Promise<void>;
}

export function createAutomationInterpreter(
  env: InterpreterEnvironment,
  pausedRuns: PausedRunTable = new PausedRunTable(),
): AutomationInterpreter {
  const runner = new TaskRunner(env, pausedRuns);

  async function asLocalTask<T>(desktopOnly: string, work: () => Promise<T>): Promise<T> {
    if (!env.isDesktop()) throw new Error(desktopOnly);
    const end = env.beginLocalTask();
    try {
      return await work();
    } finally {
      end();
    }
  }

  const interpreter: AutomationInterpreter = {
    pausedRuns,
    runAutomationTask: (task, progress, requestId = env.newId(), run) => runner.run(task, progress, { requestId, run }),
    resumeAutomationRun: (runId, progress) => runner.resume(runId, progress),
    async startAutomationScriptRun(scriptId, accountId, scriptVersion, inputs, progress, requestId, precheck) {
      if (!env.isDesktop()) throw new Error(MESSAGES.scriptDesktopOnly);
      return startDirectRun(env, runner, { scriptId, accountId, scriptVersion, inputs, progress, requestId, precheck });
    },
    async runScriptAndWait(...args) {
      return (await interpreter.startAutomationScriptRun(...args)).completion;
    },
    runAutomationTaskLocally: (task, progress, requestId = env.newId()) =>
      asLocalTask(MESSAGES.runDesktopOnly, () => runner.run(task, progress, { requestId })),
    resumeAutomationRunLocally: (runId, progress) => asLocalTask(MESSAGES.resumeDesktopOnly, () => runner.resume(runId, progress)),
    acquireAutomationSession: (accountId, onFailure) => acquireAutomationSession(env, accountId, onFailure),
    executeAutomationGraph: (run) => executeAutomationGraph(env, run),
    saveFailureScreenshot: (runId, lease, progress) => saveFailureScreenshot(env, runId, lease, progress),
  };
  return interpreter;
}
