// Which picked files the editor takes: all of them or none.
import { MEDIA_SIZE_REFUSAL, refusedBySize } from '../media';
import { MAX_ATTACHMENTS } from './contentItem';

export const TOO_MANY_ATTACHMENTS = '每条内容最多 40 个附件';

/** The refusal of a pick, or null when every file may join the queue. */
export function pickRefusal(files: ReadonlyArray<{ size: number; type: string }>, attached: number, queued: number): string | null {
  if (attached + queued + files.length > MAX_ATTACHMENTS) return TOO_MANY_ATTACHMENTS;
  if (files.some(refusedBySize)) return MEDIA_SIZE_REFUSAL;
  return null;
}
