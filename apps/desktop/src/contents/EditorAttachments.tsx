// The content editor's attachments: the count, the file picker, the refusal
// of a pick, the upload queue and the attached media with their actions.
import { ACCEPTED_MEDIA_TYPES } from '../media';
import { ErrorText } from '../ui/ErrorText';
import { FilePickButton } from '../ui/FilePickButton';
import { AttachmentList } from './AttachmentList';
import { MAX_ATTACHMENTS } from './contentItem';
import { UploadQueue } from './UploadQueue';
import type { MediaItem } from '../media';
import type { ContentForm } from './contentDocument';
import type { EditorAttachmentsState } from './useEditorAttachments';

export interface EditorAttachmentsProps {
  attachments: EditorAttachmentsState;
  form: ContentForm;
  writer: boolean;
  /** Opens the AI panel on an attached image. */
  onAiEdit(media: MediaItem): void;
}

export function EditorAttachments({ attachments, form, writer, onAiEdit }: EditorAttachmentsProps) {
  const { uploads, mediaById } = attachments;
  return (
    <section className="content-attachments" aria-labelledby="attachments-title">
      <header className="content-attachments-header">
        <h2 id="attachments-title">
          附件 {form.mediaIds.length} / {MAX_ATTACHMENTS}
        </h2>
        {writer ? (
          <FilePickButton
            className="btn btn-sm"
            accept={ACCEPTED_MEDIA_TYPES.join(',')}
            inputLabel="选择附件"
            onPick={(files) => attachments.pick(files)}
          >
            添加附件
          </FilePickButton>
        ) : null}
      </header>
      {attachments.pickError ? <ErrorText>{attachments.pickError}</ErrorText> : null}
      <UploadQueue tasks={uploads.tasks} onRetry={uploads.retry} onRemove={uploads.remove} />
      {form.mediaIds.length === 0 && uploads.tasks.length === 0 ? (
        <div className="content-attachments-empty">
          <p>添加图片、视频或 PDF</p>
          <p className="field-hint">图片最多 20 MB，视频和文档最多 100 MB / 个</p>
        </div>
      ) : (
        <AttachmentList
          mediaIds={form.mediaIds}
          mediaById={mediaById}
          coverId={form.coverId}
          writer={writer}
          onPreview={attachments.setPreviewing}
          onMove={attachments.move}
          onCover={attachments.setCover}
          onRemove={attachments.remove}
          onAiEdit={onAiEdit}
        />
      )}
    </section>
  );
}
