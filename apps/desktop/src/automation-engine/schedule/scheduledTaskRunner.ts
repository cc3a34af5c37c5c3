// Runs the organisation's scheduled local tasks on this computer: asks the
// service which occurrences are due, at once and then every 30 s, and runs
// them one after another. An occurrence is not started again for 5 minutes,
// so that a failed or still-running one is not repeated by the next passes;
// the service answers a repeated occurrence with the run it already made.
// A window that has passed holds nothing back, so each pass lets it go: the
// table holds only the occurrences tried in the last 5 minutes.
import type { AutomationTask, ItemsPage } from '../api/records';
import { HumanTakeoverPause } from '../interpreter/errors';
import type { Timers } from '../../foundation/timers';
import type { AutomationStatusDetail } from '../../foundation/storage';

export const DUE_TASKS_POLL_MS = 30_000;
export const OCCURRENCE_RETRY_MS = 300_000;

export interface ScheduledTaskRunnerDeps {
  listDue(): Promise<ItemsPage<AutomationTask>>;
  /** The interpreter's local run of a task, with this request id. */
  runLocally(task: AutomationTask, progress: (text: string) => void, requestId: string): Promise<unknown>;
  /** Called as a run begins, before its browser starts. */
  began(task: AutomationTask): void;
  /** Tells the workspace about a failed or paused occurrence. */
  report(detail: AutomationStatusDetail): void;
  /** Called once each run has ended, however it ended (its run lists are out of date). */
  ended(task: AutomationTask): void;
  timers: Timers;
  /** The table of retry windows, scheduledRequestId -> earliest next try (a new one when not given). */
  retryAt?: Map<string, number>;
}

const ignoreProgress = () => undefined;

/** An error object as "<name>: <message>", anything else as its text. */
function failureText(failure: unknown): string {
  return failure instanceof Error ? `${failure.name}: ${failure.message}` : String(failure);
}

export function failureStatus(taskId: string, failure: unknown): AutomationStatusDetail {
  if (failure instanceof HumanTakeoverPause) {
    return { taskId, message: `计划任务已暂停：${failure.message}`, pausedRunId: failure.runId };
  }
  return { taskId, message: `计划任务执行失败：${failureText(failure)}` };
}

/** Starts the runner; the returned function stops it (a run under way is left to finish). */
export function startScheduledTaskRunner(deps: ScheduledTaskRunnerDeps): () => void {
  const { timers } = deps;
  let started = true;
  let passing = false;
  const retryAt = deps.retryAt ?? new Map<string, number>();

  function forgetPassedWindows() {
    const now = timers.now();
    for (const [occurrence, earliest] of retryAt) if (earliest <= now) retryAt.delete(occurrence);
  }

  async function runItems(items: AutomationTask[]) {
    for (const item of items) {
      if (!started) return;
      const occurrence = item.scheduledRequestId;
      if (!occurrence) continue;
      const earliest = retryAt.get(occurrence);
      if (earliest !== undefined && earliest > timers.now()) continue;
      retryAt.set(occurrence, timers.now() + OCCURRENCE_RETRY_MS);
      deps.began(item);
      try {
        await deps.runLocally(item, ignoreProgress, occurrence);
      } catch (failure) {
        deps.report(failureStatus(item.id, failure));
      } finally {
        deps.ended(item);
      }
    }
  }

  async function pass() {
    if (passing) return;
    passing = true;
    forgetPassedWindows();
    try {
      const due = await deps.listDue().catch(() => null);
      if (due) await runItems(due.items ?? []);
    } finally {
      passing = false;
    }
  }

  void pass();
  const handle = timers.setInterval(() => void pass(), DUE_TASKS_POLL_MS);
  return () => {
    started = false;
    timers.clearInterval(handle);
  };
}
