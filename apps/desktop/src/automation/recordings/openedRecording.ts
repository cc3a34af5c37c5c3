// Whether the recording opened from this page has ended (recordingEnd.ts).
// Read while the recording goes on, so it lists that account's documents
// alone and asks the service nothing; the page reads its whole list again
// only once this says the recording has ended.
import { listRuntimes } from '../../accounts';
import { listLocalRecordings, type RecordingOwner } from './localRecordings';
import { openedRecordingHasEnded } from './recordingEnd';
import type { OpenedRecording } from './startRecording';

export async function openedRecordingEnded(owner: RecordingOwner, opened: OpenedRecording): Promise<boolean> {
  const [documents, runtimes] = await Promise.all([listLocalRecordings(owner, opened.accountId), listRuntimes()]);
  return openedRecordingHasEnded(opened, documents, runtimes);
}
