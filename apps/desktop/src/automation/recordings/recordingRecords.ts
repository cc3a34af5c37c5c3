// A recording as the shell keeps it on this machine and as the page shows it.
import type { AutomationRecording } from '../../automation-engine';

/** The element an action was recorded on. */
export interface RecordedTarget {
  selector?: string;
  path?: unknown[];
  name?: string;
  candidates?: unknown[];
}

/** One recorded action; every member may be missing. */
export interface RecordingEvent {
  id?: string;
  action?: string;
  url?: string;
  target?: RecordedTarget;
  value?: unknown;
  key?: unknown;
  values?: unknown;
  checked?: unknown;
  button?: unknown;
  issue?: string;
}

/** A recording document as "list_local_automation_recordings" returns it. */
export interface LocalRecording {
  id: string;
  accountId: string;
  name: string;
  platform: string;
  sessionId: string;
  events: RecordingEvent[];
  state: string;
}

/** A row of the page: the service's record, or a local one whose upload failed. */
export interface RecordingRow extends AutomationRecording {
  localOnly?: boolean;
}

export const COMPLETED = 'completed';
export const INTERRUPTED = 'interrupted';

/**
 * The action of the step the recorder adds last when it ended a recording
 * itself (at its limit, or when its batches could not be stored); the step's
 * issue says why.
 */
export const RECORDING_ENDED = 'recordingEnded';

/** The state column: local-only first, then completed, else interrupted. */
export function recordingStateLabel(row: RecordingRow): string {
  if (row.localOnly) return '等待同步';
  return row.state === COMPLETED ? '录制完成' : '录制中断';
}

/** Why the recorder ended the recording itself (the issue of its last step), or null when it did not. */
export function recordingEndReason(row: RecordingRow): string | null {
  const last: unknown = Array.isArray(row.events) ? row.events.at(-1) : undefined;
  if (typeof last !== 'object' || last === null) return null;
  const { action, issue } = last as RecordingEvent;
  return action === RECORDING_ENDED && typeof issue === 'string' && issue.trim() !== '' ? issue : null;
}
