// Whether a recording opened from the recordings page has ended, decided from
// what the shell lists: the recording's document on this machine and the
// account browsers that run here.
import type { RuntimeSnapshot } from '../../foundation/shellRecords';
import { COMPLETED, type LocalRecording } from './recordingRecords';

/** The recording and the account whose browser records it. */
export interface RecordingUnderWay {
  recordingId: string;
  accountId: string;
}

/** Whether the account's browser runs on this machine. */
export function accountBrowserRuns(runtimes: readonly RuntimeSnapshot[], accountId: string): boolean {
  return runtimes.some((runtime) => runtime.accountId === accountId && runtime.status === 'running');
}

/**
 * The recording has ended when its document says it was finished in the
 * browser, or when its account's browser no longer runs here (closed with the
 * recording unfinished, it records nothing more).
 */
export function openedRecordingHasEnded(
  opened: RecordingUnderWay,
  documents: readonly LocalRecording[],
  runtimes: readonly RuntimeSnapshot[],
): boolean {
  if (documents.some((document) => document.id === opened.recordingId && document.state === COMPLETED)) return true;
  return !accountBrowserRuns(runtimes, opened.accountId);
}
