// The detail page of one content: its overview, its publications and its statistics.
import { useCallback, useState, type ComponentType } from 'react';
import { BackLink } from '../ui/BackLink';
import { useLocation, useNavigate, useParams } from 'react-router';

import { viewAddress } from '../workspace/addresses';
import { useSignedIn } from '../workspace/workspaceContext';
import { AttachmentPreviewDialog, type MediaItem } from '../media';
import { AttachmentPreview } from './AttachmentPreview';
import { attachmentSizeText, contentDisplayName, type ContentItem } from './contentItem';
import { useContent } from './contentQueries';
import { SafeLink } from './SafeLink';
import { StatisticsTab } from './StatisticsTab';
import { detailTime } from '../foundation/dateText';
import { RetryAlert } from '../ui/QueryState';
import { ContentLoading } from './ContentLoading';
import './contents.css';

type Tab = 'overview' | 'publications' | 'statistics';

const PUBLISHED_NOTICE = '发布任务已提交，可在下方查看处理状态。';

/** What the page hands the publications tab (the publishing area's, composed in by the frame). */
export interface PublicationsTabProps {
  contentId: string;
  publisher: boolean;
  archived: boolean;
}

/** What the page hands the publish dialog; `onSubmitted` once a publication was submitted. */
export interface PublishDialogProps {
  content: ContentItem;
  onClose(): void;
  onSubmitted(): void;
}

export interface ContentDetailPageProps {
  publicationsTab: ComponentType<PublicationsTabProps>;
  publishDialog: ComponentType<PublishDialogProps>;
}

export function ContentDetailPage({ publicationsTab: PublicationsTab, publishDialog: PublishDialog }: ContentDetailPageProps) {
  const { contentId = '' } = useParams();
  const query = useContent(contentId);
  const navigate = useNavigate();
  const location = useLocation();
  const { permissions } = useSignedIn();
  const [tab, setTab] = useState<Tab>('overview');
  const [publishing, setPublishing] = useState(false);
  const [published, setPublished] = useState(false);
  const notice = published ? PUBLISHED_NOTICE : ((location.state as { notice?: string } | null)?.notice ?? null);
  const submitted = useCallback(() => {
    setPublishing(false);
    setTab('publications');
    setPublished(true);
  }, []);
  const content = query.data;

  const back = <BackLink label="返回内容列表" onClick={() => navigate(viewAddress('contents'))} />;

  if (!content) return <ContentLoading title="内容详情" query={query} back={back} />;

  const archived = Boolean(content.archivedAt);
  return (
    <section className="content-page" aria-labelledby="page-title">
      {back}
      <header className="page-header page-header-top">
        <div>
          <h1 id="page-title">{contentDisplayName(content)}</h1>
          <p className="page-description">
            {archived ? '已归档' : '内容详情'} · {content.creatorName} 创建 · 修订 {content.revision}
          </p>
        </div>
        <div className="page-header-actions">
          {permissions.operate && !archived ? (
            <button
              type="button"
              className="btn btn-primary"
              onClick={() => navigate(viewAddress('contents', { contentId: content.id, editing: true }))}
            >
              编辑内容
            </button>
          ) : null}
          {permissions.manage && !archived ? (
            <button type="button" className="btn" onClick={() => setPublishing(true)}>
              发布
            </button>
          ) : null}
        </div>
      </header>
      {publishing ? <PublishDialog content={content} onClose={() => setPublishing(false)} onSubmitted={submitted} /> : null}

      {notice ? (
        <p className="alert content-notice" role="status">
          {notice}
        </p>
      ) : null}
      {query.isError ? (
        <RetryAlert
          tone="warning"
          className="content-inline-error"
          text="刷新失败，当前显示上次加载的内容。"
          onRetry={() => void query.refetch()}
        />
      ) : null}

      <div className="page-tabs" role="tablist" aria-label="内容详情">
        {(
          [
            ['overview', '内容概览'],
            ['publications', '发布记录'],
            ['statistics', '数据统计'],
          ] as const
        ).map(([key, label]) => (
          <button
            key={key}
            type="button"
            role="tab"
            aria-selected={tab === key}
            className={tab === key ? 'page-tab is-current' : 'page-tab'}
            onClick={() => setTab(key)}
          >
            {label}
          </button>
        ))}
      </div>

      {tab === 'overview' ? <Overview content={content} onStatistics={() => setTab('statistics')} /> : null}
      {tab === 'publications' ? <PublicationsTab contentId={content.id} publisher={permissions.manage} archived={archived} /> : null}
      {tab === 'statistics' ? <StatisticsTab contentId={content.id} /> : null}
    </section>
  );
}

function Overview({ content, onStatistics }: { content: ContentItem; onStatistics(): void }) {
  const [previewing, setPreviewing] = useState<MediaItem | null>(null);
  const byId = new Map(content.media.map((media) => [media.id, media]));
  const attachments = content.mediaIds.map((id) => byId.get(id)).filter((media): media is MediaItem => media !== undefined);
  return (
    <div className="content-detail-grid">
      <article className="page-panel">
        <header className="content-section-header">
          <h2>内容正文</h2>
          {(content.aiSources?.length ?? 0) > 0 ? <span className="content-ai-mark">包含 AI 辅助创作</span> : null}
        </header>
        {content.title ? <h3 className="content-title">{content.title}</h3> : null}
        <p className="content-body">{content.body || '暂无正文'}</p>
        {content.hashtags.length > 0 ? <p className="content-hashtags">{content.hashtags.map((tag) => `#${tag}`).join(' ')}</p> : null}
        {content.link ? (
          <p className="content-target">
            <span className="field-label">目标链接</span> <SafeLink text={content.link} />
          </p>
        ) : null}

        <h2 className="content-attachments-title">附件 {attachments.length}</h2>
        {attachments.length === 0 ? (
          <p className="page-state">暂无附件</p>
        ) : (
          <ul className="attachment-list">
            {attachments.map((media) => (
              <li key={media.id} className="attachment-row">
                <span className="attachment-thumb">
                  <AttachmentPreview media={media} />
                </span>
                <div className="attachment-text">
                  <span className="attachment-name">{media.name}</span>
                  <span className="attachment-meta">
                    {attachmentSizeText(media.size)}
                    {media.id === content.coverId ? ' · 封面' : ''}
                    {media.sourceType === 'ai_generation' ? ' · AI 生成' : ''}
                  </span>
                </div>
                <button type="button" className="btn btn-sm" onClick={() => setPreviewing(media)}>
                  预览 / 下载
                </button>
              </li>
            ))}
          </ul>
        )}
      </article>
      <aside className="page-panel content-info">
        <h2>内容信息</h2>
        <dl>
          <dt>内部名称</dt>
          <dd>{content.name || '未设置'}</dd>
          <dt>创建人</dt>
          <dd>{content.creatorName}</dd>
          <dt>创建时间</dt>
          <dd>{detailTime(content.createdAt)}</dd>
          <dt>最近更新</dt>
          <dd>
            {content.updaterName} · {detailTime(content.updatedAt)}
          </dd>
          <dt>内部标签</dt>
          <dd>{content.tags.length > 0 ? content.tags.join('，') : '未设置'}</dd>
        </dl>
        <button type="button" className="btn" onClick={onStatistics}>
          查看数据统计
        </button>
      </aside>
      {previewing ? <AttachmentPreviewDialog media={previewing} onClose={() => setPreviewing(null)} /> : null}
    </div>
  );
}
