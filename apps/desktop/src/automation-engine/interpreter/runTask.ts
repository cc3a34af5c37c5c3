// A run of a task from its record at the service to the closed browser:
// session set-up, state reports, the step loop, stop and commit, and the
// failure and pause paths.
import type { AutomationRun, AutomationTask } from '../api/records';
import { runLease, type InterpreterEnvironment, type Progress, type SessionLease } from './environment';
import { HumanTakeoverPause, MESSAGES, SessionStartFailed } from './errors';
import { executeAutomationGraph } from './executeGraph';
import { saveFailureScreenshot } from './failureScreenshot';
import { acquireAutomationSession } from './session';
import { newRunCursor, type PausedRunTable, type RunCursor } from './runCursor';

type Outcome = 'unknown' | 'succeeded' | 'failed';
type Commit = 'pending' | 'succeeded' | 'failed';

/** One run under way: the last run record the service answered, and its session. */
class RunInProgress {
  constructor(
    private readonly env: InterpreterEnvironment,
    public run: AutomationRun,
    public task: AutomationTask,
    public lease: SessionLease | null = null,
  ) {}

  /** Reports a state with the last known state version; the answer becomes the run record. */
  async report(state: string, businessOutcome: Outcome, commitOutcome: Commit, lease = this.lease): Promise<void> {
    if (lease === null) throw new Error('no session for this run');
    this.run = await this.env.service.updateAutomationRun(this.run.id, {
      lease: runLease(lease),
      expectedVersion: this.run.stateVersion,
      state,
      businessOutcome,
      commitOutcome,
    });
  }
}

const ignore = () => undefined;

/** The task with the run's snapshot of graph, inputs and script version. */
function snapshotTask(task: AutomationTask, run: AutomationRun): AutomationTask {
  if (!run.graph || !run.inputs || run.scriptVersion === undefined || run.scriptVersion === null) {
    throw new Error(MESSAGES.missingSnapshot);
  }
  return { ...task, graph: run.graph, inputs: run.inputs, scriptVersion: run.scriptVersion };
}

export interface RunTaskOptions {
  requestId: string;
  run?: AutomationRun;
  /** The run was claimed by a direct start: abandoned at the service if no session was set up. */
  direct?: boolean;
}

export class TaskRunner {
  constructor(
    private readonly env: InterpreterEnvironment,
    private readonly paused: PausedRunTable,
  ) {}

  async run(task: AutomationTask, progress: Progress, options: RunTaskOptions): Promise<AutomationRun> {
    const given = options.run;
    const run = given ?? (await this.env.service.createAutomationRun(task.id, options.requestId));
    const startable = run.state === 'pending' || (given !== undefined && run.state === 'acquiring');
    if (!startable) return run;

    const current = new RunInProgress(this.env, run, task);
    try {
      current.task = snapshotTask(task, run);
      const cursor = newRunCursor(current.task.graph!.entry);
      progress('取得账号会话并启动自动化插件…');
      current.lease = await acquireAutomationSession(this.env, task.accountId, (lease) =>
        saveFailureScreenshot(this.env, run.id, lease, progress),
      );
      if (run.state === 'pending') await current.report('acquiring', 'unknown', 'pending');
      await current.report('preparing', 'unknown', 'pending');
      await current.report('running', 'unknown', 'pending');
      return await this.continueRun(current, cursor, progress);
    } catch (error) {
      await this.fail(current, error, progress, options);
      throw error;
    }
  }

  async resume(runId: string, progress: Progress): Promise<AutomationRun> {
    const entry = this.paused.get(runId);
    if (!entry) throw new Error(MESSAGES.pausedElsewhere);
    const current = new RunInProgress(this.env, entry.run, entry.task, entry.lease);
    try {
      await current.report('running', 'unknown', 'pending');
      return await this.continueRun(current, entry.cursor, progress);
    } catch (error) {
      if (!(error instanceof HumanTakeoverPause)) {
        this.paused.delete(runId);
        await this.fail(current, error, progress, { requestId: '' });
      }
      throw error;
    }
  }

  /** The step loop from the cursor, then stop and commit; a pause is stored here. */
  private async continueRun(current: RunInProgress, cursor: RunCursor, progress: Progress): Promise<AutomationRun> {
    const lease = current.lease!;
    try {
      await executeAutomationGraph(this.env, {
        runId: current.run.id,
        lease,
        graph: current.task.graph!,
        inputs: current.task.inputs,
        cursor,
        progress,
      });
    } catch (error) {
      if (error instanceof HumanTakeoverPause) {
        const resuming = this.paused.has(current.run.id);
        const report = current.report('paused_for_human', 'unknown', 'pending');
        // A pause met while resuming reports without ignoring errors.
        if (resuming) await report;
        else await report.catch(ignore);
        this.paused.set(current.run.id, { task: current.task, run: current.run, lease, cursor });
        progress(`已暂停：${error.message}`);
      }
      throw error;
    }
    await current.report('stopping', 'succeeded', 'pending');
    progress(lease.userDataMode === 'ephemeral' ? '关闭浏览器并清理临时数据…' : '关闭浏览器并提交账号数据…');
    await this.env.roads.stopAccount(current.run.accountId ?? current.task.accountId);
    await current.report('committing', 'succeeded', 'succeeded');
    await current.report('completed', 'succeeded', 'succeeded');
    this.paused.delete(current.run.id);
    progress('任务已完成');
    return current.run;
  }

  /** The way out of a failed run; every report here is best-effort. */
  private async fail(current: RunInProgress, error: unknown, progress: Progress, options: RunTaskOptions) {
    if (error instanceof HumanTakeoverPause) return;
    if (error instanceof SessionStartFailed) {
      await current.report('failed', 'failed', 'failed', error.lease).catch(ignore);
      return;
    }
    const lease = current.lease;
    if (lease === null) {
      if (options.direct) {
        const { run } = current;
        await this.env.service.updateDirectRunStart(run.id, options.requestId, run.stateVersion, 'failed').catch(ignore);
      }
      return;
    }
    await saveFailureScreenshot(this.env, current.run.id, lease, progress);
    await current.report('stopping', 'failed', 'pending').catch(ignore);
    await this.env.roads.stopAccount(current.run.accountId ?? current.task.accountId).catch(ignore);
    await current.report('failed', 'failed', 'failed').catch(ignore);
  }
}
