// Whether the recording opened from this page has ended: its document on this
// machine says it is finished, or its account's browser no longer runs here.
// Read while the recording goes on, so it lists that account's documents
// alone and asks the service nothing; the page reads its whole list again
// only once this says the recording has ended.
import { listRuntimes } from '../../accounts';
import { listLocalRecordings, type RecordingOwner } from './localRecordings';
import { COMPLETED } from './recordingRecords';
import type { OpenedRecording } from './startRecording';

export async function openedRecordingEnded(owner: RecordingOwner, opened: OpenedRecording): Promise<boolean> {
  const documents = await listLocalRecordings(owner, opened.accountId);
  if (documents.some((document) => document.id === opened.recordingId && document.state === COMPLETED)) return true;
  const runtimes = await listRuntimes();
  return !runtimes.some((runtime) => runtime.accountId === opened.accountId && runtime.status === 'running');
}
