// The content editor's attachments: the count, the file picker, the refusal
// of a pick, the upload queue and the attached media with their actions.
import { useRef } from 'react';

import { ACCEPTED_MEDIA_TYPES } from '../media';
import { ErrorText } from '../ui/ErrorText';
import { AttachmentList } from './AttachmentList';
import { MAX_ATTACHMENTS } from './contentItem';
import { UploadQueue } from './UploadQueue';
import type { ContentEditorState } from './useContentEditor';

export function EditorAttachments({ editor }: { editor: ContentEditorState }) {
  const { form, writer, uploads, mediaById } = editor;
  const picker = useRef<HTMLInputElement>(null);
  return (
    <section className="content-attachments" aria-labelledby="attachments-title">
      <header className="content-attachments-header">
        <h2 id="attachments-title">
          附件 {form.mediaIds.length} / {MAX_ATTACHMENTS}
        </h2>
        {writer ? (
          <>
            <button type="button" className="btn btn-sm" onClick={() => picker.current?.click()}>
              添加附件
            </button>
            <input
              ref={picker}
              type="file"
              multiple
              hidden
              accept={ACCEPTED_MEDIA_TYPES.join(',')}
              aria-label="选择附件"
              onChange={(event) => {
                const files = Array.from(event.target.files ?? []);
                event.target.value = '';
                editor.pick(files);
              }}
            />
          </>
        ) : null}
      </header>
      {editor.pickError ? <ErrorText>{editor.pickError}</ErrorText> : null}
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
          onPreview={editor.setPreviewing}
          onMove={editor.moveAttachment}
          onCover={editor.setCover}
          onRemove={editor.removeAttachment}
          onAiEdit={editor.editWithAi}
        />
      )}
    </section>
  );
}
