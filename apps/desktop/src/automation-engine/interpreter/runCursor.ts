// Where a run is in its graph, and the runs paused for a person in this window.
import type { AutomationRun, AutomationTask } from '../api/records';
import type { SessionLease } from './environment';

export interface RunCursor {
  /** Id of the next node. */
  current: string;
  /** Node id -> output, what node-output references read. */
  outputs: Record<string, unknown>;
  /** Node id -> visits of a flow.repeat node. */
  repetitions: Record<string, number>;
  /** Node id -> number of its last attempt. */
  attempts: Record<string, number>;
  steps: number;
}

export function newRunCursor(entry: string): RunCursor {
  return { current: entry, outputs: {}, repetitions: {}, attempts: {}, steps: 0 };
}

export interface PausedRun {
  task: AutomationTask;
  run: AutomationRun;
  lease: SessionLease;
  cursor: RunCursor;
}

/** Runs paused by human.takeover, by run id; lost when the page reloads. */
export class PausedRunTable {
  private readonly entries = new Map<string, PausedRun>();

  get(runId: string): PausedRun | undefined {
    return this.entries.get(runId);
  }

  set(runId: string, entry: PausedRun): void {
    this.entries.set(runId, entry);
  }

  delete(runId: string): void {
    this.entries.delete(runId);
  }

  has(runId: string): boolean {
    return this.entries.has(runId);
  }
}
