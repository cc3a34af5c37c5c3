// The content editor (the view; its state and flows are useContentEditor, the
// attachments' useEditorAttachments and the AI panel's useEditorAiPanel):
// texts, tags, attachments with their uploads, saving with the revision the
// form was loaded at, and the guard against leaving unsaved work.
import { useState } from 'react';
import { useParams } from 'react-router';

import { viewAddress } from '../workspace/addresses';
import { AttachmentPreviewDialog } from '../media';
import { BackLink } from '../ui/BackLink';
import { DangerDialog } from '../ui/DangerDialog';
import { ContentLoading } from './ContentLoading';
import type { WritingPanelSlot } from './writingPanel';
import { BODY_LIMIT, type ContentItem } from './contentItem';
import { useContent } from './contentQueries';
import { EditorAttachments } from './EditorAttachments';
import { useContentEditor } from './useContentEditor';
import { detailTime } from '../foundation/dateText';
import './contents.css';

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
  if (id !== null && !(ready && query.data)) return <ContentLoading title="编辑内容" query={query} />;
  return <ContentEditor key={id ?? 'new'} initial={query.data ?? null} writingPanel={writingPanel} />;
}

function ContentEditor({ initial, writingPanel: WritingPanel }: { initial: ContentItem | null; writingPanel: WritingPanelSlot }) {
  const editor = useContentEditor(initial);
  const { loaded, form, flow, saving, writer, attachments, ai } = editor;

  return (
    <section className="content-page content-editor" aria-labelledby="page-title">
      <BackLink label={loaded ? '返回详情' : '返回列表'} onClick={() => editor.guard.leave(editor.backAddress)} />
      <header className="page-header page-header-top">
        <div>
          <nav className="content-breadcrumb" aria-label="位置">
            <button type="button" className="btn-link" onClick={() => editor.guard.leave(viewAddress('contents'))}>
              内容管理
            </button>
          </nav>
          <h1 id="page-title">{editor.title}</h1>
          <p className="page-description">
            {loaded
              ? `${loaded.creatorName} 创建 · ${loaded.updaterName} 更新于 ${detailTime(loaded.updatedAt)} · 修订 ${loaded.revision}`
              : '先保存想法和附件，随时回来继续编辑。'}
          </p>
        </div>
        <div className="page-header-actions">
          {writer ? (
            <button type="button" className="btn btn-primary" disabled={editor.blocked} onClick={editor.save}>
              {saving ? '保存中…' : '保存内容'}
            </button>
          ) : null}
        </div>
      </header>

      {editor.archived ? (
        <p className="alert alert-warning" role="status">
          此内容已归档，请在列表恢复后继续编辑。
        </p>
      ) : null}
      {flow.phase === 'saved' && !editor.dirty ? (
        <p className="content-saved" role="status">
          已保存
        </p>
      ) : null}
      {flow.failure ? (
        <div className="alert alert-error content-save-error" role="alert">
          <span>{flow.failure.message}</span>
          {flow.failure.conflict ? (
            <button type="button" className="btn btn-sm" onClick={editor.askReload}>
              重新加载最新版本
            </button>
          ) : null}
        </div>
      ) : null}

      <div className={`content-editor-grid${ai.open ? ' content-editor-grid-ai' : ''}`}>
        <div className="page-panel">
          <label className="field">
            <span className="field-label">标题</span>
            <input
              className="input"
              value={form.title}
              maxLength={500}
              placeholder="添加标题"
              readOnly={!writer}
              onChange={(event) => editor.setText('title', event.target.value)}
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
              onChange={(event) => editor.setText('body', event.target.value)}
            />
            <span className={`content-counter${editor.bodyCount > BODY_LIMIT ? ' content-counter-over' : ''}`}>
              {NUMBER.format(editor.bodyCount)} / 50,000 字
            </span>
          </label>
          <label className="field">
            <span className="field-label">话题标签</span>
            <input
              className="input"
              value={form.hashtagsText}
              placeholder="例如：#新品，#产品介绍（逗号分隔）"
              readOnly={!writer}
              onChange={(event) => editor.setText('hashtagsText', event.target.value)}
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
              onChange={(event) => editor.setText('link', event.target.value)}
            />
          </label>

          <EditorAttachments attachments={attachments} form={form} writer={writer} onAiEdit={ai.editImage} />
        </div>

        {ai.open ? (
          <WritingPanel
            scope={editor.scope}
            contentId={loaded?.id ?? null}
            document={ai.document}
            attachedIds={form.mediaIds}
            media={attachments.mediaById}
            disabled={!writer || saving || attachments.uploads.busy || ai.importing}
            editRequest={ai.editRequest}
            onApplyTexts={ai.applyTexts}
            onAddImage={ai.addImage}
            onImporting={ai.setImporting}
            onClose={ai.close}
          />
        ) : (
          <aside className="page-panel">
            {writer ? (
              <button type="button" className="btn content-ai-open" onClick={ai.show}>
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
                onChange={(event) => editor.setText('name', event.target.value)}
              />
            </label>
            <label className="field">
              <span className="field-label">内部标签</span>
              <input
                className="input"
                value={form.tagsText}
                placeholder="新品，品牌故事（逗号分隔）"
                readOnly={!writer}
                onChange={(event) => editor.setText('tagsText', event.target.value)}
              />
              <span className="field-hint">仅用于团队整理，不作为发布文案。</span>
            </label>
            <p className="content-note">内容可长期保存，与账号和平台无关。附件顺序和封面会随内容一起保存。</p>
          </aside>
        )}
      </div>

      {attachments.previewing ? (
        <AttachmentPreviewDialog media={attachments.previewing} onClose={() => attachments.setPreviewing(null)} />
      ) : null}
      <DangerDialog
        open={flow.reload.open}
        title="加载最新版本"
        description="将放弃当前未保存修改，加载其他成员保存的最新版本。"
        confirmLabel="放弃修改并加载"
        error={flow.reload.error}
        onConfirm={editor.reloadLatest}
        onCancel={editor.cancelReload}
      />
      <DangerDialog
        open={editor.guard.asking}
        title="离开编辑页面"
        description="当前修改尚未保存，离开后这些修改将丢失。"
        confirmLabel="放弃修改并离开"
        onConfirm={editor.discardAndLeave}
        onCancel={editor.guard.stay}
      />
    </section>
  );
}
