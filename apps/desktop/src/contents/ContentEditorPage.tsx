// The content editor: texts, tags, attachments with their uploads, saving
// with the revision the form was loaded at, and the guard against leaving
// unsaved work.
import { useQueryClient } from '@tanstack/react-query';
import { useCallback, useMemo, useReducer, useRef, useState } from 'react';
import { useParams } from 'react-router';

import { ApiError } from '../api/client';
import { failureText } from '../foundation/failureText';
import { useUnsavedEditor } from '../workspace/useUnsavedEditor';
import { viewAddress } from '../workspace/addresses';
import { useSignedIn } from '../workspace/workspaceContext';
import { ACCEPTED_MEDIA_TYPES, AttachmentPreviewDialog, useUploadTasks, type MediaItem } from '../media';
import { DangerDialog } from '../ui/DangerDialog';
import { QueryFailure } from '../ui/QueryState';
import { clearNewContentAiKeys, storedAiSessionId } from './aiSession';
import type { EditRequest, WritingPanelSlot } from './writingPanel';
import { AttachmentList } from './AttachmentList';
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
  type ContentForm,
} from './contentDocument';
import { BODY_LIMIT, codePointCount, MAX_ATTACHMENTS, type ContentItem } from './contentItem';
import { useContent, useContentsChanged } from './contentQueries';
import { contentQueryKeys, getContent, saveContent } from './contentService';
import { pickRefusal } from './pickRules';
import { SAVE_FLOW_START, saveFlow } from './saveFlow';
import { parseHashtags } from './tags';
import { UploadQueue } from './UploadQueue';
import { detailTime } from '../foundation/dateText';
import './contents.css';
import { ErrorText } from '../ui/ErrorText';

const NUMBER = new Intl.NumberFormat('en-US');

export interface ContentEditorPageProps {
  writingPanel: WritingPanelSlot;
}

export function ContentEditorPage({ writingPanel }: ContentEditorPageProps) {
  const { contentId } = useParams();
  const id = contentId ?? null;
  const query = useContent(id);
  // The form starts from an answer of this visit, not from an older cached
  // one: a stale revision would make the first save a conflict.
  const [ready, setReady] = useState(false);
  if (!ready && query.data && query.isFetchedAfterMount) setReady(true);
  if (id !== null && !(ready && query.data)) {
    return (
      <section className="content-page" aria-labelledby="page-title">
        <header className="page-header">
          <h1 id="page-title">编辑内容</h1>
        </header>
        {query.isError && !query.data ? (
          <QueryFailure
            className="page-state"
            text={failureText(query.error, '内容加载失败，请重试')}
            onRetry={() => void query.refetch()}
          />
        ) : (
          <p className="page-state" role="status">
            正在加载内容…
          </p>
        )}
      </section>
    );
  }
  return <ContentEditor key={id ?? 'new'} initial={query.data ?? null} writingPanel={writingPanel} />;
}

function ContentEditor({ initial, writingPanel: WritingPanel }: { initial: ContentItem | null; writingPanel: WritingPanelSlot }) {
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
  const picker = useRef<HTMLInputElement>(null);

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
  const editor = useUnsavedEditor(dirty);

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
    if (saving || uploads.tasks.length > 0 || aiImporting) return;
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
      editor.leaveClean(viewAddress('contents', { contentId: result.id }));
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

  const title = !loaded ? '新建内容' : writer ? '编辑内容' : '查看内容';
  const backAddress = loaded ? viewAddress('contents', { contentId: loaded.id }) : viewAddress('contents');
  const bodyCount = codePointCount(form.body);
  const textField = (field: 'title' | 'link' | 'name', value: string) => change((current) => ({ ...current, [field]: value }));
  const aiDocument = useMemo(
    () => ({ title: form.title, body: form.body, hashtags: parseHashtags(form.hashtagsText) }),
    [form.title, form.body, form.hashtagsText],
  );
  const editWithAi = (media: MediaItem) => {
    setAiOpen(true);
    setAiEdit((current) => ({ media, seq: (current?.seq ?? 0) + 1 }));
  };

  return (
    <section className="content-page content-editor" aria-labelledby="page-title">
      <header className="page-header content-editor-header">
        <div>
          <nav className="content-breadcrumb" aria-label="位置">
            <button type="button" className="btn-link" onClick={() => editor.leave(viewAddress('contents'))}>
              内容管理
            </button>
          </nav>
          <h1 id="page-title">{title}</h1>
          <p className="page-description">
            {loaded
              ? `${loaded.creatorName} 创建 · ${loaded.updaterName} 更新于 ${detailTime(loaded.updatedAt)} · 修订 ${loaded.revision}`
              : '先保存想法和附件，随时回来继续编辑。'}
          </p>
        </div>
        <div className="content-header-actions">
          <button type="button" className="btn" onClick={() => editor.leave(backAddress)}>
            {loaded ? '返回详情' : '返回列表'}
          </button>
          {writer ? (
            <button
              type="button"
              className="btn btn-primary"
              disabled={saving || uploads.tasks.length > 0 || aiImporting}
              onClick={() => void save()}
            >
              {saving ? '保存中…' : '保存内容'}
            </button>
          ) : null}
        </div>
      </header>

      {archived ? (
        <p className="alert alert-warning" role="status">
          此内容已归档，请在列表恢复后继续编辑。
        </p>
      ) : null}
      {flow.phase === 'saved' && !dirty ? (
        <p className="content-saved" role="status">
          已保存
        </p>
      ) : null}
      {flow.failure ? (
        <div className="alert alert-error content-save-error" role="alert">
          <span>{flow.failure.message}</span>
          {flow.failure.conflict ? (
            <button type="button" className="btn btn-sm" onClick={() => dispatch({ type: 'reloadAsked' })}>
              重新加载最新版本
            </button>
          ) : null}
        </div>
      ) : null}

      <div className={`content-editor-grid${aiOpen ? ' content-editor-grid-ai' : ''}`}>
        <div className="content-editor-main">
          <label className="field">
            <span className="field-label">标题</span>
            <input
              className="input"
              value={form.title}
              maxLength={500}
              placeholder="添加标题"
              readOnly={!writer}
              onChange={(event) => textField('title', event.target.value)}
            />
          </label>
          <label className="field">
            <span className="field-label">正文</span>
            <textarea
              className="input content-body-input"
              value={form.body}
              maxLength={100_000}
              rows={12}
              placeholder="写下你想分享的内容…"
              readOnly={!writer}
              onChange={(event) => change((current) => ({ ...current, body: event.target.value }))}
            />
            <span className={`content-counter${bodyCount > BODY_LIMIT ? ' content-counter-over' : ''}`}>
              {NUMBER.format(bodyCount)} / 50,000 字
            </span>
          </label>
          <label className="field">
            <span className="field-label">话题标签</span>
            <input
              className="input"
              value={form.hashtagsText}
              placeholder="例如：#新品，#产品介绍（逗号分隔）"
              readOnly={!writer}
              onChange={(event) => change((current) => ({ ...current, hashtagsText: event.target.value }))}
            />
            <span className="field-hint">用于内容中的话题，与内部分类标签分开保存。</span>
          </label>
          <label className="field">
            <span className="field-label">目标链接</span>
            <input
              className="input"
              type="url"
              value={form.link}
              maxLength={2048}
              placeholder="https://"
              readOnly={!writer}
              onChange={(event) => textField('link', event.target.value)}
            />
          </label>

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
                      pick(files);
                    }}
                  />
                </>
              ) : null}
            </header>
            {pickError ? <ErrorText>{pickError}</ErrorText> : null}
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
                onPreview={setPreviewing}
                onMove={(mediaId, step) => change((current) => moveAttachment(current, mediaId, step))}
                onCover={(mediaId) => change((current) => setCover(current, mediaId))}
                onRemove={(mediaId) => change((current) => removeAttachment(current, mediaId))}
                onAiEdit={editWithAi}
              />
            )}
          </section>
        </div>

        {aiOpen ? (
          <WritingPanel
            scope={scope}
            contentId={loaded?.id ?? null}
            document={aiDocument}
            attachedIds={form.mediaIds}
            media={mediaById}
            disabled={!writer || saving || uploads.busy || aiImporting}
            editRequest={aiEdit}
            onApplyTexts={(texts) => change((current) => texts.reduce(applyAiText, current))}
            onAddImage={(image) => {
              // The import took a while: place the image into the document as it is now.
              setKnown((current) => applyAiImage(form, current, image).known);
              change((current) => applyAiImage(current, [], image).form);
            }}
            onImporting={setAiImporting}
            onClose={() => {
              setAiOpen(false);
              setAiEdit(null);
            }}
          />
        ) : (
          <aside className="content-editor-side">
            {writer ? (
              <button type="button" className="btn content-ai-open" onClick={() => setAiOpen(true)}>
                AI 创作
              </button>
            ) : null}
            <label className="field">
              <span className="field-label">内部名称</span>
              <input
                className="input"
                value={form.name}
                maxLength={200}
                placeholder="方便团队识别，可不填"
                readOnly={!writer}
                onChange={(event) => textField('name', event.target.value)}
              />
            </label>
            <label className="field">
              <span className="field-label">内部标签</span>
              <input
                className="input"
                value={form.tagsText}
                placeholder="新品，品牌故事（逗号分隔）"
                readOnly={!writer}
                onChange={(event) => change((current) => ({ ...current, tagsText: event.target.value }))}
              />
              <span className="field-hint">仅用于团队整理，不作为发布文案。</span>
            </label>
            <p className="content-note">内容可长期保存，与账号和平台无关。附件顺序和封面会随内容一起保存。</p>
          </aside>
        )}
      </div>

      {previewing ? <AttachmentPreviewDialog media={previewing} onClose={() => setPreviewing(null)} /> : null}
      <DangerDialog
        open={flow.reload.open}
        title="加载最新版本"
        description="将放弃当前未保存修改，加载其他成员保存的最新版本。"
        confirmLabel="放弃修改并加载"
        error={flow.reload.error}
        onConfirm={reloadLatest}
        onCancel={() => dispatch({ type: 'reloadCancelled' })}
      />
      <DangerDialog
        open={editor.asking}
        title="离开编辑页面"
        description="当前修改尚未保存，离开后这些修改将丢失。"
        confirmLabel="放弃修改并离开"
        onConfirm={() => {
          uploads.clear();
          setBaseline(form);
          editor.discardAndLeave();
        }}
        onCancel={editor.stay}
      />
    </section>
  );
}
