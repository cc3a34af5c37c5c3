// The list of collected contents with its search, filters, cards and paging,
// all read from and written to the page address. On a user's page it shows
// that user's contents, without the platform filter.
import { useQuery } from '@tanstack/react-query';
import { Link, useSearchParams } from 'react-router';

import { useSignedIn } from '../../workspace/workspaceContext';
import { Select } from '../../ui/Select';
import { SearchField } from '../../ui/SearchField';
import { collectedApi, collectedKeys } from './collectedApi';
import { collectedPaths, contentListQuery, contentListState, detailQuery, hasFilters, withFilter, withOffset } from './collectedAddress';
import { authorNameOf, bodyOf, coverOf, KIND_OPTIONS, kindLabel, timeText, titleOf, type CollectedContent } from './collectedRecords';
import { CollectedEmpty, PagingBar } from './CollectedFrame';
import { QueryState } from '../../ui/QueryState';
import { Avatar, ExternalPicture, PictureUnavailable } from './externalParts';
import { PlatformFilter, PlatformName } from './platformParts';

export function useContentListQuery(authorId?: string) {
  const { scope } = useSignedIn();
  const [params] = useSearchParams();
  const query = contentListQuery(contentListState(params), authorId);
  return useQuery({
    queryKey: collectedKeys.contents(scope, query),
    queryFn: ({ signal }) => collectedApi.contents(query, signal),
  });
}

export function ContentList({ authorId }: { authorId?: string }) {
  const [params, setParams] = useSearchParams();
  const state = contentListState(params);
  const query = useContentListQuery(authorId);
  const onUserPage = authorId !== undefined;
  const filtered = hasFilters(state, onUserPage);
  const setFilter = (key: 'search' | 'platform' | 'kind', value: string) => setParams(withFilter(params, key, value), { replace: true });
  const clearAll = () => setParams(new URLSearchParams(), { replace: true });

  return (
    <div className="collected-list">
      <div className="page-toolbar">
        <SearchField
          value={state.search}
          label="搜索采集内容"
          placeholder={onUserPage ? '搜索标题、正文或内容 ID' : '搜索标题、正文、作者或内容 ID'}
          onChange={(text) => setFilter('search', text)}
          onClear={() => setFilter('search', '')}
        />
        {onUserPage ? null : <PlatformFilter label="采集平台" value={state.platform} onChange={(value) => setFilter('platform', value)} />}
        <Select ariaLabel="采集内容类型" compact value={state.kind} options={KIND_OPTIONS} onChange={(value) => setFilter('kind', value)} />
        {filtered ? (
          <button type="button" className="btn btn-ghost" onClick={clearAll}>
            重置
          </button>
        ) : null}
      </div>
      <QueryState query={query} className="collected-state" loading="正在加载…">
        {(page) => {
          if (page.items.length === 0 && page.total === 0) {
            return (
              <CollectedEmpty
                filtered={filtered}
                filteredTitle="没有符合条件的内容"
                title="还没有采集内容"
                text="运行采集脚本后，成功保存的内容会显示在这里。"
                onClear={clearAll}
              />
            );
          }
          return (
            <>
              <p className="collected-result">
                <span>共 {page.total} 条采集内容</span>
                <span>按最近更新排序</span>
              </p>
              <ul className="card-grid collected-cards">
                {page.items.map((content) => (
                  <ContentCard key={content.id} content={content} detailSearch={detailQuery(params, authorId)} />
                ))}
              </ul>
              <PagingBar offset={state.offset} total={page.total} onOffset={(offset) => setParams(withOffset(params, offset))} />
            </>
          );
        }}
      </QueryState>
    </div>
  );
}

function ContentCard({ content, detailSearch }: { content: CollectedContent; detailSearch: string }) {
  const cover = coverOf(content);
  const media = content.sourceMedia?.length ?? 0;
  const author = authorNameOf(content);
  return (
    <li className="grid-card collected-card">
      <div className="collected-cover">
        {cover.kind === 'picture' ? (
          <ExternalPicture url={cover.url} alt={titleOf(content)} fallback={<PictureUnavailable />} />
        ) : (
          <div className="collected-cover-text">
            <span className="collected-cover-symbol" aria-hidden="true">
              {cover.symbol}
            </span>
            <span>{cover.text}</span>
          </div>
        )}
        <span className="collected-kind">
          {kindLabel(content.kind)}
          {media > 0 ? ` · ${media}` : ''}
        </span>
      </div>
      <div className="collected-card-body">
        <PlatformName name={content.platform} />
        <Link className="collected-card-title" to={`${collectedPaths.content(content.id)}${detailSearch}`}>
          {titleOf(content)}
        </Link>
        <p className="collected-excerpt">{bodyOf(content)}</p>
        <div className="collected-card-foot">
          {content.authorId ? (
            <Link className="collected-author" to={collectedPaths.user(content.authorId)}>
              <Avatar url={content.author?.avatarUrl} name={author} />
              <span>{author}</span>
            </Link>
          ) : (
            <span className="collected-author">
              <Avatar url={content.author?.avatarUrl} name={author} />
              <span>{author}</span>
            </span>
          )}
          <span className="collected-date" title={`最近更新：${timeText(content.updatedAt)}`}>
            {timeText(content.updatedAt)}
          </span>
        </div>
      </div>
    </li>
  );
}
