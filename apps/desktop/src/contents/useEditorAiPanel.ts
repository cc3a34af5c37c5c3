// The content editor's AI panel: whether it is open, the image it was asked to
// edit, the document it writes for, and what it hands back (texts applied to
// the form, an image placed among the attachments, the import under way,
// during which saving waits).
import { useMemo, useState, type Dispatch, type SetStateAction } from 'react';

import type { MediaItem } from '../media';
import { applyAiImage, applyAiText, type AiImage, type AiText, type ContentForm } from './contentDocument';
import { parseHashtags } from './tags';
import type { EditRequest } from './writingPanel';

export interface EditorAiPanelOptions {
  form: ContentForm;
  /** Marks the form edited and changes it. */
  change(update: (current: ContentForm) => ContentForm): void;
  /** The attachments' known media, which an added image joins. */
  setKnown: Dispatch<SetStateAction<MediaItem[]>>;
}

export function useEditorAiPanel({ form, change, setKnown }: EditorAiPanelOptions) {
  const [open, setOpen] = useState(false);
  const [editRequest, setEditRequest] = useState<EditRequest | null>(null);
  const [importing, setImporting] = useState(false);

  const document = useMemo(
    () => ({ title: form.title, body: form.body, hashtags: parseHashtags(form.hashtagsText) }),
    [form.title, form.body, form.hashtagsText],
  );

  return {
    open,
    editRequest,
    importing,
    document,
    show: () => setOpen(true),
    editImage: (media: MediaItem) => {
      setOpen(true);
      setEditRequest((current) => ({ media, seq: (current?.seq ?? 0) + 1 }));
    },
    applyTexts: (texts: readonly AiText[]) => change((current) => texts.reduce(applyAiText, current)),
    addImage: (image: AiImage) => {
      // The import took a while: place the image into the document as it is now.
      setKnown((current) => applyAiImage(form, current, image).known);
      change((current) => applyAiImage(current, [], image).form);
    },
    setImporting,
    close: () => {
      setOpen(false);
      setEditRequest(null);
    },
  };
}
