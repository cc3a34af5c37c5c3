// What the tab's controls do: run now (cloud: only the run is created; local:
// the interpreter on this computer), resume a paused run, pause, enable and
// remove. A run that pauses for a person is kept as this tab's paused run
// and announced to the workspace. A run's request id is kept for the task on
// the query cache, for the signed-in identity, from the press until the
// service has decided on that run (`keptRequestIds`): a lost answer, a proxy's
// page, a "busy" or "too many requests" decide nothing, and pressing again,
// even from the tab opened afresh, asks the service for that same run. A run
// goes on on the query client: the tab opened again while it goes on waits
// for it.
import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';

import { isServiceRefusal, keptRequestIds } from '../../api/keptRequestIds';
import { reloadIfUnknown } from '../../api/unknownOutcome';
import { useSharedWrite } from '../../api/useSharedWrite';

import { PAGE_EVENTS, raisePageEvent, type AutomationStatusDetail } from '../../foundation/storage';
import { usePageState, useSignedIn } from '../../workspace/workspaceContext';
import {
  automationApi,
  HumanTakeoverPause,
  pausedRunTable,
  resumeAutomationRunLocally,
  runAutomationTaskLocally,
} from '../../automation-engine';
import type { AutomationTask } from '../../automation-engine';
import { automationErrorText } from '../runs/errorText';
import type { TaskAction } from './SelectedTask';
import { taskQueryKeys, useTaskListUpdate } from './taskQueries';

export interface PausedTaskRun {
  runId: string;
  taskId: string;
}

export function useTaskActions(accountId: string) {
  const client = useQueryClient();
  const { resumeAutomation } = usePageState();
  const { scope } = useSignedIn();
  const updateList = useTaskListUpdate(accountId);
  const [own, setBusy] = useState<TaskAction | null>(null);
  // A run of this account's tasks that an earlier tab started may still go on.
  const runs = useSharedWrite(['task-run', scope, accountId], (work: () => Promise<void>) => work());
  const busy = own ?? (runs.running ? 'run' : null);
  const [paused, setPaused] = useState<PausedTaskRun | null>(null);
  const [progress, setProgress] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [resumeError, setResumeError] = useState<string | null>(null);

  const refreshHistory = (taskId: string) => void client.invalidateQueries({ queryKey: taskQueryKeys.taskRuns(taskId) });

  async function act(action: TaskAction, work: () => Promise<void>) {
    setBusy(action);
    setError(null);
    try {
      await work();
    } finally {
      setBusy(null);
    }
  }

  const run = (task: AutomationTask) =>
    act('run', () =>
      runs.send(async () => {
        setProgress(null);
        const runIds = keptRequestIds(client, 'task-runs', scope);
        const requestId = runIds.get(task.id) ?? crypto.randomUUID();
        runIds.keep(task.id, requestId);
        // A local run reports its first step once the service has made the run.
        let begun = false;
        const report = (text: string) => {
          begun = true;
          setProgress(text);
        };
        try {
          if (task.executionTarget === 'cloud') await automationApi.createAutomationRun(task.id, requestId);
          else await runAutomationTaskLocally(task, report, requestId);
          runIds.forget(task.id);
        } catch (failure) {
          // Decided: the run began here, or the service refused the request itself.
          if (begun || isServiceRefusal(failure)) runIds.forget(task.id);
          if (failure instanceof HumanTakeoverPause) {
            setPaused({ runId: failure.runId, taskId: task.id });
            const detail: AutomationStatusDetail = {
              message: `任务已暂停：${failure.message}`,
              pausedRunId: failure.runId,
              taskId: task.id,
            };
            raisePageEvent(PAGE_EVENTS.automationStatus, detail);
          } else {
            setError(automationErrorText(failure, '执行失败，请重试'));
          }
        } finally {
          refreshHistory(task.id);
        }
      }),
    );

  /** Resumes the paused run; true when the dialog may close. */
  const resume = async (): Promise<boolean> => {
    if (!paused) return true;
    const { runId, taskId } = paused;
    let done = false;
    await act('resume', async () => {
      setResumeError(null);
      try {
        await resumeAutomationRunLocally(runId, setProgress);
        setPaused(null);
        resumeAutomation();
        done = true;
      } catch (failure) {
        if (failure instanceof HumanTakeoverPause) {
          setPaused({ runId: failure.runId, taskId });
          done = true;
        } else if (pausedRunTable.has(runId)) {
          // Refused before the run went on (it still waits): the person may try again.
          setResumeError(automationErrorText(failure, '继续执行失败，请重试'));
        } else {
          // The run failed on its way: nothing is left to resume.
          setPaused(null);
          resumeAutomation();
          setError(automationErrorText(failure, '继续执行失败，请重试'));
          done = true;
        }
      } finally {
        refreshHistory(taskId);
      }
    });
    return done;
  };

  const changeState = (task: AutomationTask, state: AutomationTask['state']) =>
    act(state === 'archived' ? 'remove' : 'toggle', async () => {
      try {
        updateList(await automationApi.setAutomationTaskState(task.id, state));
      } catch (failure) {
        reloadIfUnknown(() => client.invalidateQueries({ queryKey: taskQueryKeys.accountTasks(accountId) }))(failure);
        setError(automationErrorText(failure, '操作失败，请重试'));
      }
    });

  return {
    busy,
    paused,
    setPaused,
    progress,
    error,
    resumeError,
    clearResumeError: () => setResumeError(null),
    run,
    resume,
    toggle: (task: AutomationTask) => changeState(task, task.state === 'enabled' ? 'paused' : 'enabled'),
    remove: (task: AutomationTask) => changeState(task, 'archived'),
  };
}
