// The page "团队内容": the content library with search, filters, the archive
// and paging.
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router';

import { reloadIfUnknown, UnknownOutcome } from '../api/unknownOutcome';
import { failureText } from '../foundation/failureText';
import { viewAddress } from '../workspace/addresses';
import { useSignedIn } from '../workspace/workspaceContext';
import { DangerDialog } from '../ui/DangerDialog';
import { PlusIcon } from '../ui/icons';
import { SearchField } from '../ui/SearchField';
import { Pager } from '../ui/Pager';
import { Select } from '../ui/Select';
import { useDebouncedValue } from '../ui/useDebouncedValue';
import { QueryState, RetryAlert } from '../ui/QueryState';
import { AttachmentPreview } from './AttachmentPreview';
import { contentDisplayName, contentExcerpt, previewMedia, type ContentItem } from './contentItem';
import { useContentFilters, useContentList, useContentsChanged } from './contentQueries';
import { archiveContent, CONTENT_PAGE_SIZE, copyContent, INITIAL_CONTENT_FILTER, type ContentFilter } from './contentService';
import { listTime } from '../foundation/dateText';
import './contents.css';
import { ErrorText } from '../ui/ErrorText';

const KIND_OPTIONS = [
  { value: '', label: '全部类型' },
  { value: 'text', label: '纯文字' },
  { value: 'image', label: '含图片' },
  { value: 'video', label: '含视频' },
  { value: 'document', label: '含文档' },
] as const;

const SEARCH_DELAY_MS = 250;

/** The offset to show after a page came back: the new last page when the shown one emptied. */
export function settledOffset(offset: number, total: number): number {
  if (offset > 0 && offset >= total) return Math.max(0, (Math.ceil(total / CONTENT_PAGE_SIZE) - 1) * CONTENT_PAGE_SIZE);
  return offset;
}

export function ContentListPage() {
  const { permissions } = useSignedIn();
  const writer = permissions.operate;
  const navigate = useNavigate();
  const contentsChanged = useContentsChanged();
  const [filter, setFilter] = useState<ContentFilter>(INITIAL_CONTENT_FILTER);
  const [searchText, setSearchText] = useState('');
  const search = useDebouncedValue(searchText, SEARCH_DELAY_MS);
  const [notice, setNotice] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [archiving, setArchiving] = useState<ContentItem | null>(null);
  const [archiveError, setArchiveError] = useState<string | null>(null);
  /** The failed copy, with its content when a retry is safe (not when the copy may have been made). */
  const [copyFailure, setCopyFailure] = useState<{ content: ContentItem | null; message: string } | null>(null);

  useEffect(() => setFilter((current) => (current.search === search ? current : { ...current, search, offset: 0 })), [search]);

  const list = useContentList(filter);
  const filters = useContentFilters();

  useEffect(() => {
    if (!list.data || list.isPlaceholderData) return;
    const offset = settledOffset(filter.offset, list.data.total);
    if (offset !== filter.offset) setFilter((current) => ({ ...current, offset }));
  }, [list.data, list.isPlaceholderData, filter.offset]);

  const change = (fields: Partial<ContentFilter>) => setFilter((current) => ({ ...current, ...fields, offset: 0 }));
  const filtered = filter.search !== '' || filter.kind !== '' || filter.tag !== '' || filter.author !== '';

  const copy = async (content: ContentItem) => {
    setCopyFailure(null);
    setNotice(null);
    try {
      const created = await copyContent(content.id);
      void contentsChanged();
      navigate(viewAddress('contents', { contentId: created.id }), { state: { notice: '已创建副本' } });
    } catch (error) {
      reloadIfUnknown(contentsChanged)(error);
      setCopyFailure({ content: error instanceof UnknownOutcome ? null : content, message: failureText(error, '复制失败，请重试') });
    }
  };

  const confirmArchive = async () => {
    if (!archiving) return;
    const restoring = Boolean(archiving.archivedAt);
    setArchiveError(null);
    try {
      await archiveContent(archiving);
      setArchiving(null);
      setFailure(null);
      setNotice(restoring ? '内容已恢复' : '内容已归档，可在已归档中恢复');
    } catch (error) {
      const message = failureText(error, restoring ? '恢复失败，请重试' : '归档失败，请重试');
      setArchiveError(message);
      setFailure(message);
      throw error;
    } finally {
      void contentsChanged();
    }
  };

  const items = list.data?.items ?? [];
  const total = list.data?.total ?? 0;

  return (
    <section className="content-page" aria-labelledby="page-title">
      <header className="page-header page-header-top">
        <div>
          <p className="page-eyebrow">团队内容</p>
          <h1 id="page-title">内容管理</h1>
          <p className="page-description">准备好每一条内容，按自己的节奏创作与整理。</p>
        </div>
        {writer ? (
          <button type="button" className="btn btn-primary" onClick={() => navigate(viewAddress('contents', { contentId: 'new' }))}>
            <PlusIcon />
            新建内容
          </button>
        ) : null}
      </header>

      <div className="page-tabs" role="tablist" aria-label="内容范围">
        {[
          { archived: false, label: '全部内容' },
          { archived: true, label: '已归档' },
        ].map((tab) => (
          <button
            key={tab.label}
            type="button"
            role="tab"
            aria-selected={filter.archived === tab.archived}
            className={filter.archived === tab.archived ? 'page-tab is-current' : 'page-tab'}
            onClick={() => change({ archived: tab.archived })}
          >
            {tab.label}
          </button>
        ))}
      </div>

      <div className="page-toolbar">
        <SearchField value={searchText} placeholder="搜索名称、标题或正文" onChange={setSearchText} />
        <Select ariaLabel="内容类型" compact value={filter.kind} options={KIND_OPTIONS} onChange={(kind) => change({ kind })} />
        <Select
          ariaLabel="内部标签"
          compact
          searchable
          value={filter.tag}
          options={[{ value: '', label: '全部标签' }, ...(filters.data?.tags ?? []).map((tag) => ({ value: tag, label: tag }))]}
          onChange={(tag) => change({ tag })}
        />
        <Select
          ariaLabel="创建人"
          compact
          searchable
          value={filter.author}
          options={[
            { value: '', label: '全部创建人' },
            ...(filters.data?.authors ?? []).map((author) => ({ value: author.id, label: author.name })),
          ]}
          onChange={(author) => change({ author })}
        />
        {filters.isError ? (
          <span className="content-filters-failed" role="alert">
            筛选项加载失败{' '}
            <button type="button" className="btn btn-sm" onClick={() => void filters.refetch()}>
              重试
            </button>
          </span>
        ) : null}
      </div>

      <QueryState
        query={list}
        className="page-state"
        loading="正在加载内容…"
        failure="内容加载失败，请重试"
        keepData
        showRefreshFailure
        refreshFailure="刷新失败，当前显示上次加载的内容。"
        reserveMessages
        notice={
          <>
            {notice ? (
              <p className="alert content-notice" role="status">
                {notice}
              </p>
            ) : null}
            {failure ? <ErrorText>{failure}</ErrorText> : null}
            {copyFailure ? (
              <RetryAlert
                text={copyFailure.message}
                onRetry={copyFailure.content ? () => void copy(copyFailure.content as ContentItem) : undefined}
              />
            ) : null}
          </>
        }
        empty={
          items.length === 0 ? (
            <div className="page-state">
              <p className="page-empty-title">
                {filtered ? '没有符合条件的内容' : filter.archived ? '还没有归档内容' : '从第一条内容开始'}
              </p>
              <p>{filter.archived ? '归档内容会保留附件，并可随时恢复。' : '写下想法，添加图片或视频，保存后随时继续编辑。'}</p>
            </div>
          ) : null
        }
      >
        <>
          <p className="page-total">共 {total} 条内容</p>
          <ul className="card-grid">
            {items.map((content) => (
              <ContentCard
                key={content.id}
                content={content}
                writer={writer}
                onOpen={() => navigate(viewAddress('contents', { contentId: content.id }))}
                onEdit={() => navigate(viewAddress('contents', { contentId: content.id, editing: !content.archivedAt }))}
                onCopy={() => void copy(content)}
                onArchive={() => {
                  setArchiveError(null);
                  setArchiving(content);
                }}
              />
            ))}
          </ul>
          <Pager
            offset={filter.offset}
            pageSize={CONTENT_PAGE_SIZE}
            total={total}
            disabled={list.isFetching}
            onChange={(offset) => setFilter((current) => ({ ...current, offset }))}
          />
        </>
      </QueryState>

      <DangerDialog
        open={archiving !== null}
        title={archiving?.archivedAt ? '恢复内容' : '归档内容'}
        description={
          archiving?.archivedAt
            ? '恢复后可继续编辑，原有附件会保留。'
            : `将“${archiving ? contentDisplayName(archiving) : ''}”移入已归档，内容和附件都会保留。`
        }
        confirmLabel={archiving?.archivedAt ? '恢复' : '归档'}
        error={archiveError}
        onConfirm={confirmArchive}
        onCancel={() => setArchiving(null)}
      />
    </section>
  );
}

interface ContentCardProps {
  content: ContentItem;
  writer: boolean;
  onOpen(): void;
  onEdit(): void;
  onCopy(): void;
  onArchive(): void;
}

function ContentCard({ content, writer, onOpen, onEdit, onCopy, onArchive }: ContentCardProps) {
  const cover = previewMedia(content);
  const count = content.mediaIds.length;
  const tags = content.tags.slice(0, 3);
  const rest = content.tags.length - tags.length;
  return (
    <li className="grid-card content-card">
      {count > 0 ? (
        <button type="button" className="content-card-open" onClick={onOpen} aria-label={`打开 ${contentDisplayName(content)}`}>
          <AttachmentPreview media={cover} className="content-card-preview" />
        </button>
      ) : null}
      <div className="content-card-body">
        <span className="content-card-count">{count > 0 ? `${count} 个附件` : '纯文字'}</span>
        <h2 className="content-card-name">
          <button type="button" className="btn-link content-card-title" onClick={onOpen}>
            {contentDisplayName(content)}
          </button>
        </h2>
        <p className="content-card-excerpt">{contentExcerpt(content)}</p>
        {tags.length > 0 ? (
          <p className="content-card-tags">
            {tags.map((tag) => (
              <span key={tag} className="content-tag">
                {tag}
              </span>
            ))}
            {rest > 0 ? <span className="content-tag">+{rest}</span> : null}
          </p>
        ) : null}
        <p className="content-card-meta">
          {content.creatorName} · {listTime(content.updatedAt)}
        </p>
      </div>
      {writer ? (
        <div className="content-card-actions">
          <button type="button" className="btn btn-sm" onClick={onEdit}>
            {content.archivedAt ? '查看详情' : '编辑内容'}
          </button>
          <button type="button" className="btn btn-sm" onClick={onCopy}>
            复制
          </button>
          <button type="button" className="btn btn-sm btn-ghost" onClick={onArchive}>
            {content.archivedAt ? '恢复' : '归档'}
          </button>
        </div>
      ) : null}
    </li>
  );
}
