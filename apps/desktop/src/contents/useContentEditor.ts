// The content editor's state and its flows: the form against the version it
// was loaded or saved at, saving with that revision and loading the latest
// version after a conflict, and the guard against leaving unsaved work. The
// attachments (useEditorAttachments) and the AI panel (useEditorAiPanel) keep
// their own state and change the same form.
import { useQueryClient } from '@tanstack/react-query';
import { useCallback, useReducer, useState } from 'react';

import { ApiError } from '../api/client';
import { reloadIfUnknown } from '../api/unknownOutcome';
import { failureText } from '../foundation/failureText';
import { viewAddress } from '../workspace/addresses';
import { useUnsavedEditor } from '../workspace/useUnsavedEditor';
import { useSignedIn } from '../workspace/workspaceContext';
import { clearNewContentAiKeys, storedAiSessionId } from './aiSession';
import { documentOf, formOf, sameForm, type ContentForm } from './contentDocument';
import { codePointCount, type ContentItem } from './contentItem';
import { useContentsChanged } from './contentQueries';
import { contentQueryKeys, getContent, saveContent } from './contentService';
import { SAVE_FLOW_START, saveFlow } from './saveFlow';
import { useEditorAiPanel } from './useEditorAiPanel';
import { useEditorAttachments } from './useEditorAttachments';

export function useContentEditor(initial: ContentItem | null) {
  const { scope, permissions } = useSignedIn();
  const queryClient = useQueryClient();
  const contentsChanged = useContentsChanged();

  const [loaded, setLoaded] = useState<ContentItem | null>(initial);
  const [baseline, setBaseline] = useState<ContentForm>(() => formOf(initial));
  const [form, setForm] = useState<ContentForm>(baseline);
  const [flow, dispatch] = useReducer(saveFlow, SAVE_FLOW_START);
  const saving = flow.phase === 'saving';

  const archived = Boolean(loaded?.archivedAt);
  const writer = permissions.operate && !archived;

  const markEdited = useCallback(() => dispatch({ type: 'edited' }), []);
  const change = useCallback(
    (update: (current: ContentForm) => ContentForm) => {
      markEdited();
      setForm(update);
    },
    [markEdited],
  );
  const attachments = useEditorAttachments({ initial: initial?.media ?? [], form, setForm, change, markEdited });
  const { uploads, setKnown } = attachments;
  const ai = useEditorAiPanel({ form, change, setKnown });

  const dirty = !sameForm(form, baseline) || uploads.tasks.length > 0 || ai.importing;
  const guard = useUnsavedEditor(dirty);
  const blocked = saving || uploads.tasks.length > 0 || ai.importing;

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
      reloadIfUnknown(contentsChanged)(error);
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

  return {
    scope,
    loaded,
    form,
    flow,
    saving,
    dirty,
    archived,
    writer,
    attachments,
    ai,
    /** The unsaved-changes guard: leaving asks while the form is dirty. */
    guard,
    /** Saving waits while it runs, while uploads are queued and while the AI panel imports. */
    blocked,
    title: !loaded ? '新建内容' : writer ? '编辑内容' : '查看内容',
    backAddress: loaded ? viewAddress('contents', { contentId: loaded.id }) : viewAddress('contents'),
    bodyCount: codePointCount(form.body),
    setText: (field: 'title' | 'body' | 'link' | 'name' | 'hashtagsText' | 'tagsText', value: string) =>
      change((current) => ({ ...current, [field]: value })),
    save: () => void save(),
    askReload: () => dispatch({ type: 'reloadAsked' }),
    reloadLatest,
    cancelReload: () => dispatch({ type: 'reloadCancelled' }),
    discardAndLeave: () => {
      uploads.clear();
      setBaseline(form);
      guard.discardAndLeave();
    },
  };
}
