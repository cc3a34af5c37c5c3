// The recordings the shell keeps on this machine, per signed-in organisation
// and user; failures become Errors with the shell's message.
import { shellCall } from '../../accounts';
import type { LocalRecording } from './recordingRecords';

export interface RecordingOwner {
  organizationId: string;
  userId: string;
}

/** The documents of one account, or of every account with "". */
export async function listLocalRecordings(owner: RecordingOwner, accountId: string): Promise<LocalRecording[]> {
  const documents = await shellCall('list_local_automation_recordings', { ...owner, accountId });
  return documents.filter(isRecordingDocument);
}

export async function deleteLocalRecording(owner: RecordingOwner, recordingId: string): Promise<void> {
  await shellCall('delete_local_automation_recording', { ...owner, recordingId });
}

/** A document with the members the page reads; anything else in the folder is passed over. */
function isRecordingDocument(value: unknown): value is LocalRecording {
  if (typeof value !== 'object' || value === null) return false;
  const document = value as Record<string, unknown>;
  return typeof document.id === 'string' && typeof document.accountId === 'string' && Array.isArray(document.events);
}
