// The content editor's attachments: the media the editor knows (to show the
// attached ids), the upload queue whose finished files join the form, what a
// pick may add, the preview, and moving, the cover and removing.
import { useMemo, useState, type Dispatch, type SetStateAction } from 'react';

import { useUploadTasks, type MediaItem } from '../media';
import { appendAttachment, moveAttachment, removeAttachment, setCover, type ContentForm } from './contentDocument';
import { pickRefusal } from './pickRules';

export interface EditorAttachmentsOptions {
  /** The media of the version the editor was opened at. */
  initial: readonly MediaItem[];
  form: ContentForm;
  /** Sets the form without marking it edited (a finished upload joins it). */
  setForm: Dispatch<SetStateAction<ContentForm>>;
  /** Marks the form edited and changes it. */
  change(update: (current: ContentForm) => ContentForm): void;
  /** Marks the form edited without changing it (a pick queues uploads). */
  markEdited(): void;
}

/** What the attachments section reads and calls. */
export type EditorAttachmentsState = ReturnType<typeof useEditorAttachments>;

export function useEditorAttachments({ initial, form, setForm, change, markEdited }: EditorAttachmentsOptions) {
  const [known, setKnown] = useState<MediaItem[]>(() => [...initial]);
  const [pickError, setPickError] = useState<string | null>(null);
  const [previewing, setPreviewing] = useState<MediaItem | null>(null);

  const uploads = useUploadTasks({
    onUploaded: (task, media) => {
      setKnown((current) => [...current.filter((each) => each.id !== media.id), media]);
      setForm((current) => appendAttachment(current, media.id));
      uploads.remove(task.id);
    },
  });

  const mediaById = useMemo(() => new Map(known.map((media) => [media.id, media])), [known]);

  return {
    uploads,
    mediaById,
    /** Replaces the known media (after a save or a reload, or as the AI panel adds an image). */
    setKnown,
    pickError,
    pick: (files: File[]) => {
      const refusal = pickRefusal(files, form.mediaIds.length, uploads.tasks.length);
      setPickError(refusal);
      if (refusal === null && files.length > 0) {
        markEdited();
        uploads.add(files);
      }
    },
    previewing,
    setPreviewing,
    move: (mediaId: string, step: -1 | 1) => change((current) => moveAttachment(current, mediaId, step)),
    setCover: (mediaId: string) => change((current) => setCover(current, mediaId)),
    remove: (mediaId: string) => change((current) => removeAttachment(current, mediaId)),
  };
}
