// The content editor's state and its flows: the form against the version it
// was loaded or saved at, the attachments the editor knows, the upload queue
// and what a pick may add, saving with that revision and loading the latest
// version after a conflict, the AI panel's hand-backs, and the guard against
// leaving unsaved work.
import { useQueryClient } from '@tanstack/react-query';
import { useCallback, useMemo, useReducer, useState } from 'react';

import { ApiError } from '../api/client';
import { failureText } from '../foundation/failureText';
import { useUploadTasks, type MediaItem } from '../media';
import { viewAddress } from '../workspace/addresses';
import { useUnsavedEditor } from '../workspace/useUnsavedEditor';
import { useSignedIn } from '../workspace/workspaceContext';
import { clearNewContentAiKeys, storedAiSessionId } from './aiSession';
import {
  appendAttachment,
  applyAiImage,
  applyAiText,
  documentOf,
  formOf,
  moveAttachment,
  removeAttachment,
  sameForm,
  setCover,
  type AiImage,
  type AiText,
  type ContentForm,
} from './contentDocument';
import { codePointCount, type ContentItem } from './contentItem';
import { useContentsChanged } from './contentQueries';
import { contentQueryKeys, getContent, saveContent } from './contentService';
import { pickRefusal } from './pickRules';
import { SAVE_FLOW_START, saveFlow } from './saveFlow';
import { parseHashtags } from './tags';
import type { EditRequest } from './writingPanel';

/** What the editor's view reads and calls. */
export type ContentEditorState = ReturnType<typeof useContentEditor>;

export function useContentEditor(initial: ContentItem | null) {
  const { scope, permissions } = useSignedIn();
  const queryClient = useQueryClient();
  const contentsChanged = useContentsChanged();

  const [loaded, setLoaded] = useState<ContentItem | null>(initial);
  const [baseline, setBaseline] = useState<ContentForm>(() => formOf(initial));
  const [form, setForm] = useState<ContentForm>(baseline);
  const [known, setKnown] = useState<MediaItem[]>(initial?.media ?? []);
  const [flow, dispatch] = useReducer(saveFlow, SAVE_FLOW_START);
  const saving = flow.phase === 'saving';
  const [pickError, setPickError] = useState<string | null>(null);
  const [previewing, setPreviewing] = useState<MediaItem | null>(null);
  const [aiOpen, setAiOpen] = useState(false);
  const [aiEdit, setAiEdit] = useState<EditRequest | null>(null);
  const [aiImporting, setAiImporting] = useState(false);

  const archived = Boolean(loaded?.archivedAt);
  const writer = permissions.operate && !archived;

  const uploads = useUploadTasks({
    onUploaded: (task, media) => {
      setKnown((current) => [...current.filter((each) => each.id !== media.id), media]);
      setForm((current) => appendAttachment(current, media.id));
      uploads.remove(task.id);
    },
  });

  const change = useCallback((update: (current: ContentForm) => ContentForm) => {
    dispatch({ type: 'edited' });
    setForm(update);
  }, []);

  const dirty = !sameForm(form, baseline) || uploads.tasks.length > 0 || aiImporting;
  const guard = useUnsavedEditor(dirty);
  const blocked = saving || uploads.tasks.length > 0 || aiImporting;

  const mediaById = useMemo(() => new Map(known.map((media) => [media.id, media])), [known]);

  const pick = (files: File[]) => {
    const refusal = pickRefusal(files, form.mediaIds.length, uploads.tasks.length);
    setPickError(refusal);
    if (refusal === null && files.length > 0) {
      dispatch({ type: 'edited' });
      uploads.add(files);
    }
  };

  const save = async () => {
    if (blocked) return;
    dispatch({ type: 'saveStarted' });
    try {
      const result = await saveContent(documentOf(form, loaded), loaded, storedAiSessionId(scope, loaded?.id ?? null));
      if (!loaded) clearNewContentAiKeys(scope);
      queryClient.setQueryData(contentQueryKeys.one(result.id), result);
      void contentsChanged();
      const next = formOf(result);
      setLoaded(result);
      setBaseline(next);
      setForm(next);
      setKnown(result.media);
      dispatch({ type: 'saveSucceeded' });
      guard.leaveClean(viewAddress('contents', { contentId: result.id }));
    } catch (error) {
      dispatch({
        type: 'saveFailed',
        message: failureText(error, '保存失败，请重试'),
        conflict: error instanceof ApiError && error.status === 409,
      });
    }
  };

  const reloadLatest = async () => {
    if (!loaded) return;
    dispatch({ type: 'reloadStarted' });
    try {
      const latest = await getContent(loaded.id);
      queryClient.setQueryData(contentQueryKeys.one(latest.id), latest);
      const next = formOf(latest);
      uploads.clear();
      setLoaded(latest);
      setBaseline(next);
      setForm(next);
      setKnown(latest.media);
      dispatch({ type: 'reloaded' });
    } catch (error) {
      dispatch({ type: 'reloadFailed', message: failureText(error, '加载失败，请重试') });
    }
  };

  const aiDocument = useMemo(
    () => ({ title: form.title, body: form.body, hashtags: parseHashtags(form.hashtagsText) }),
    [form.title, form.body, form.hashtagsText],
  );

  return {
    scope,
    loaded,
    form,
    flow,
    saving,
    dirty,
    archived,
    writer,
    uploads,
    /** The unsaved-changes guard: leaving asks while the form is dirty. */
    guard,
    mediaById,
    pickError,
    previewing,
    aiOpen,
    aiEdit,
    aiImporting,
    aiDocument,
    /** Saving waits while it runs, while uploads are queued and while the AI panel imports. */
    blocked,
    title: !loaded ? '新建内容' : writer ? '编辑内容' : '查看内容',
    backAddress: loaded ? viewAddress('contents', { contentId: loaded.id }) : viewAddress('contents'),
    bodyCount: codePointCount(form.body),
    setText: (field: 'title' | 'body' | 'link' | 'name' | 'hashtagsText' | 'tagsText', value: string) =>
      change((current) => ({ ...current, [field]: value })),
    moveAttachment: (mediaId: string, step: -1 | 1) => change((current) => moveAttachment(current, mediaId, step)),
    setCover: (mediaId: string) => change((current) => setCover(current, mediaId)),
    removeAttachment: (mediaId: string) => change((current) => removeAttachment(current, mediaId)),
    pick,
    save: () => void save(),
    askReload: () => dispatch({ type: 'reloadAsked' }),
    reloadLatest,
    cancelReload: () => dispatch({ type: 'reloadCancelled' }),
    setPreviewing,
    openAi: () => setAiOpen(true),
    editWithAi: (media: MediaItem) => {
      setAiOpen(true);
      setAiEdit((current) => ({ media, seq: (current?.seq ?? 0) + 1 }));
    },
    applyAiTexts: (texts: readonly AiText[]) => change((current) => texts.reduce(applyAiText, current)),
    addAiImage: (image: AiImage) => {
      // The import took a while: place the image into the document as it is now.
      setKnown((current) => applyAiImage(form, current, image).known);
      change((current) => applyAiImage(current, [], image).form);
    },
    setAiImporting,
    closeAi: () => {
      setAiOpen(false);
      setAiEdit(null);
    },
    discardAndLeave: () => {
      uploads.clear();
      setBaseline(form);
      guard.discardAndLeave();
    },
  };
}
