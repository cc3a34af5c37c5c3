// "发布记录": every publication of a content with its state, re-read while shown.
import { useMutation } from '@tanstack/react-query';
import { useEffect, useState } from 'react';

import { failureText } from '../foundation/failureText';
import { DangerDialog } from '../ui/DangerDialog';
import { QueryState, RetryAlert } from '../ui/QueryState';
import { PUBLICATIONS_PAGE, publicationService, type Publication, type PublicationAction } from './publicationService';
import { usePublications, usePublicationsChanged } from './publicationQueries';
import { mediaTypeLabel, pageCount, postAddress, providerName, recordActions, settledOffset, statusLabel } from './publicationRecord';
import { listTime } from '../foundation/dateText';
import '../ui/DataTable.css';
import './publications.css';
import { ErrorText } from '../ui/ErrorText';
import { MessageSlot } from '../ui/MessageSlot';

const ACTION_FALLBACK: Record<PublicationAction, string> = {
  refresh: '同步状态失败，请重试',
  cancel: '取消失败，请重试',
  retry: '重试失败，请稍后再试',
};

export interface PublicationsTabProps {
  contentId: string;
  /** The viewer may publish (and act on records). */
  publisher: boolean;
  archived: boolean;
}

export function PublicationsTab({ contentId, publisher, archived }: PublicationsTabProps) {
  const [offset, setOffset] = useState(0);
  const list = usePublications(contentId, offset);
  const changed = usePublicationsChanged(contentId);
  const [retrying, setRetrying] = useState<Publication | null>(null);
  const act = useMutation({
    mutationFn: ({ publication, action }: { publication: Publication; action: PublicationAction }) =>
      publicationService.act(contentId, publication.id, action),
    onSettled: () => changed(),
  });

  useEffect(() => {
    if (!list.data || list.isPlaceholderData) return;
    const settled = settledOffset(offset, list.data.total, PUBLICATIONS_PAGE);
    if (settled !== offset) setOffset(settled);
  }, [list.data, list.isPlaceholderData, offset]);

  const run = (publication: Publication, action: PublicationAction) => act.mutateAsync({ publication, action });
  const actionError =
    act.isError && act.variables.action !== 'retry' ? failureText(act.error, ACTION_FALLBACK[act.variables.action]) : null;
  const retryError = act.isError && act.variables.action === 'retry' ? failureText(act.error, ACTION_FALLBACK.retry) : null;
  const loading = list.isFetching && (list.isPending || list.isPlaceholderData);
  const total = list.data?.total ?? 0;
  const pages = pageCount(total, PUBLICATIONS_PAGE);

  const body = (
    <QueryState
      query={list}
      className="page-state"
      loading="正在加载记录…"
      failure="发布记录加载失败，请重试"
      keepData
      empty={
        list.data?.items.length === 0 ? (
          <div className="page-state">
            <p className="page-empty-title">暂无发布记录</p>
            <p>{publisher && !archived ? '创建和保存内容不会自动发布，点击右上角“发布”开始。' : '此内容尚未产生发布记录。'}</p>
          </div>
        ) : null
      }
    >
      {(data) => (
        <div className="data-table-wrap">
          <table className="data-table publications-table">
            <thead>
              <tr>
                <th scope="col">平台 / 账号</th>
                <th scope="col">内容版本</th>
                <th scope="col">类型</th>
                <th scope="col">提交时间</th>
                <th scope="col">状态</th>
                <th scope="col">操作</th>
              </tr>
            </thead>
            <tbody>
              {data.items.map((publication) => (
                <PublicationRow
                  key={publication.id}
                  publication={publication}
                  publisher={publisher}
                  busy={act.isPending}
                  onAction={(action) => (action === 'retry' ? setRetrying(publication) : void run(publication, action).catch(() => {}))}
                />
              ))}
            </tbody>
          </table>
        </div>
      )}
    </QueryState>
  );

  return (
    <section className="publications" aria-labelledby="publications-title">
      <header className="content-section-header">
        <div>
          <h2 id="publications-title">发布记录</h2>
          <p className="page-description">查看每次发布的账号、内容版本和执行结果</p>
        </div>
      </header>
      <MessageSlot>
        {actionError ? <ErrorText>{actionError}</ErrorText> : null}
        {list.isError && list.data ? (
          <RetryAlert tone="warning" text={failureText(list.error, '发布记录刷新失败')} onRetry={() => void list.refetch()} />
        ) : null}
      </MessageSlot>
      {body}
      {list.data ? (
        <nav className="pager publications-pager" aria-label="分页">
          <span>
            共 {total} 条 · 每页 {PUBLICATIONS_PAGE} 条
          </span>
          <button
            type="button"
            className="btn btn-sm"
            disabled={loading || offset <= 0}
            onClick={() => setOffset(Math.max(0, offset - PUBLICATIONS_PAGE))}
          >
            上一页
          </button>
          <span className="pager-page">
            第 {Math.floor(offset / PUBLICATIONS_PAGE) + 1} / {pages} 页
          </span>
          <button
            type="button"
            className="btn btn-sm"
            disabled={loading || offset + PUBLICATIONS_PAGE >= total}
            onClick={() => setOffset(offset + PUBLICATIONS_PAGE)}
          >
            下一页
          </button>
        </nav>
      ) : null}
      <DangerDialog
        open={retrying !== null}
        title="重试发布"
        description="将使用原任务保存的内容、账号和发布选项重新提交，请确认这些信息仍符合你的意图。仅支持由原提交人重试已确认未提交成功的任务。"
        confirmLabel="确认重试"
        error={retryError}
        onConfirm={async () => {
          if (retrying === null) return;
          await run(retrying, 'retry');
          setRetrying(null);
        }}
        onCancel={() => {
          setRetrying(null);
          act.reset();
        }}
      />
    </section>
  );
}

function PublicationRow({
  publication,
  publisher,
  busy,
  onAction,
}: {
  publication: Publication;
  publisher: boolean;
  busy: boolean;
  onAction(action: PublicationAction): void;
}) {
  const link = postAddress(publication);
  const actions = recordActions(publication);
  return (
    <tr>
      <td>
        <div>{publication.targetName}</div>
        <div className="publications-muted">{providerName(publication.providerKey)}</div>
      </td>
      <td>修订 {publication.contentRevision}</td>
      <td>{mediaTypeLabel(publication.mediaType)}</td>
      <td>{listTime(publication.createdAt)}</td>
      <td className="publications-status">
        <div>{statusLabel(publication.status)}</div>
        {publication.errorMessage ? <div className="publications-message">{publication.errorMessage}</div> : null}
        {publication.syncError ? <div className="publications-message">{publication.syncError}</div> : null}
      </td>
      <td>
        <div className="publications-actions">
          {link ? (
            <a href={link} target="_blank" rel="noopener noreferrer">
              查看帖子
            </a>
          ) : null}
          {publication.publicPostId ? <span className="publications-muted">帖子 ID：{publication.publicPostId}</span> : null}
          {publisher && actions.refresh ? (
            <button type="button" className="btn btn-sm" disabled={busy} onClick={() => onAction('refresh')}>
              同步状态
            </button>
          ) : null}
          {publisher && actions.cancel ? (
            <button type="button" className="btn btn-sm" disabled={busy} onClick={() => onAction('cancel')}>
              取消
            </button>
          ) : null}
          {publisher && actions.retry ? (
            <button type="button" className="btn btn-sm" disabled={busy} onClick={() => onAction('retry')}>
              重试原任务
            </button>
          ) : null}
        </div>
      </td>
    </tr>
  );
}
