// "删除录制记录": in the desktop the local document goes first, then the
// service's record unless the recording is only here.
import { useState } from 'react';

import { reloadIfUnknown } from '../../api/unknownOutcome';

import { isDesktop } from '../../foundation/desktop';
import { automationErrorText } from '../runs';
import { useSignedIn } from '../../workspace/workspaceContext';
import { DangerDialog } from '../../ui/DangerDialog';
import { automationApi } from '../../automation-engine';
import { deleteLocalRecording, type RecordingOwner } from './localRecordings';
import type { RecordingRow } from './recordingRecords';
import { useRecordingsCache } from './recordingQueries';

export async function deleteRecording(owner: RecordingOwner, recording: RecordingRow): Promise<void> {
  if (isDesktop()) await deleteLocalRecording(owner, recording.id);
  if (!recording.localOnly) await automationApi.deleteAutomationRecording(recording.id);
}

export interface DeleteRecordingDialogProps {
  recording: RecordingRow;
  onClose(): void;
  onDeleted(notice: string): void;
}

export function DeleteRecordingDialog({ recording, onClose, onDeleted }: DeleteRecordingDialogProps) {
  const { principal } = useSignedIn();
  const cache = useRecordingsCache();
  const [error, setError] = useState<string | null>(null);

  const confirm = async () => {
    setError(null);
    try {
      await deleteRecording({ organizationId: principal.organization.id, userId: principal.user.id }, recording);
    } catch (failure) {
      // A delete whose answer never came may have been done: the list shows whether.
      reloadIfUnknown(cache.reload)(failure);
      setError(automationErrorText(failure, '删除录制记录失败，请重试'));
      return;
    }
    cache.remove(recording.id);
    onDeleted(`录制记录“${recording.name}”已删除`);
  };

  return (
    <DangerDialog
      open
      title="删除录制记录"
      description={`确定删除录制记录“${recording.name}”吗？删除后无法恢复，已保存的脚本不受影响。`}
      confirmLabel="删除录制记录"
      onConfirm={confirm}
      onCancel={onClose}
      error={error}
    />
  );
}
