// A direct run of a script version on an account: created (idempotently by
// request id) and claimed at the service, then run like a task.
import { ApiError } from '../../api/client';
import type { AutomationRun, AutomationTask } from '../api/records';
import type { RunInputs } from '../graph/graphTypes';
import type { InterpreterEnvironment, Progress } from './environment';
import { MESSAGES } from './errors';
import type { TaskRunner } from './runTask';

export interface StartedRun {
  run: AutomationRun;
  /** Settles when the run ends. */
  completion: Promise<AutomationRun>;
}

export interface ScriptRunRequest {
  scriptId: string;
  accountId: string;
  scriptVersion: number;
  inputs: RunInputs;
  progress: Progress;
  requestId: string;
  /** Throws when the run should no longer begin (an agent's request that ended). */
  precheck?: () => Promise<void> | void;
}

const settled = (run: AutomationRun): StartedRun => ({ run, completion: Promise.resolve(run) });

function hasSnapshot(run: AutomationRun): boolean {
  return (
    run.graph !== undefined &&
    run.graph !== null &&
    run.inputs !== undefined &&
    run.inputs !== null &&
    run.scriptVersion !== undefined &&
    run.scriptVersion !== null
  );
}

/** Creates, claims and starts the run; the local task lasts until the run settles. */
export async function startDirectRun(env: InterpreterEnvironment, runner: TaskRunner, request: ScriptRunRequest): Promise<StartedRun> {
  const endTask = env.beginLocalTask();
  try {
    const { service } = env;
    const created = await service.runAutomationScript(request.scriptId, {
      accountId: request.accountId,
      scriptVersion: request.scriptVersion,
      inputs: request.inputs,
      requestId: request.requestId,
    });
    if (created.state !== 'pending') {
      endTask();
      return settled(created);
    }

    await request.precheck?.();
    let claimed: AutomationRun;
    try {
      claimed = await service.updateDirectRunStart(created.id, request.requestId, created.stateVersion, 'acquiring');
    } catch (error) {
      if (!(error instanceof ApiError) || error.status !== 409) throw error;
      const current = await service.getAutomationRun(created.id);
      if (current.state === 'pending') throw error;
      endTask();
      return settled(current);
    }

    try {
      await request.precheck?.();
      if (!hasSnapshot(claimed)) throw new Error(MESSAGES.missingSnapshot);
    } catch (error) {
      await service.updateDirectRunStart(claimed.id, request.requestId, claimed.stateVersion, 'failed').catch(() => undefined);
      throw error;
    }

    const task: AutomationTask = {
      id: claimed.taskId,
      accountId: request.accountId,
      scriptId: request.scriptId,
      scriptVersion: claimed.scriptVersion!,
      scriptName: claimed.scriptName ?? '',
      graph: claimed.graph,
      inputs: claimed.inputs!,
      state: 'enabled',
      executionTarget: 'local',
      versionPolicy: 'fixed',
    };
    const completion = runner.run(task, request.progress, { requestId: request.requestId, run: claimed, direct: true });
    completion.then(endTask, endTask);
    return { run: claimed, completion };
  } catch (error) {
    endTask();
    throw error;
  }
}
