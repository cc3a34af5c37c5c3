// The four collected views, one per address.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { Link, useParams, useSearchParams } from 'react-router';

import { useSignedIn } from '../../workspace/workspaceContext';
import { SearchField } from '../../ui/SearchField';
import { collectedApi, collectedKeys } from './collectedApi';
import { collectedPaths, contentListState, userListQuery, withFilter, withOffset } from './collectedAddress';
import { authorNameOf, bodyOf, hashtagsOf, kindLabel, metricLabel, metricValue, timeText, titleOf, userNameOf } from './collectedRecords';
import { CollectedEmpty, CollectedFrame, PagingBar } from './CollectedFrame';
import { QueryState } from '../../ui/QueryState';
import { ContentList, useContentListQuery } from './ContentList';
import { Avatar, ExternalLink, ExternalPicture, PictureUnavailable } from './externalParts';
import { PlatformFilter, PlatformName } from './platformParts';

const LIST_TITLE = '采集内容';
const LIST_TEXT = '集中查看各平台的用户与内容，保留每一次采集成果。';

export function ContentListView() {
  const query = useContentListQuery();
  return (
    <CollectedFrame title={LIST_TITLE} text={LIST_TEXT} tab="contents" onRefresh={() => void query.refetch()}>
      <ContentList />
    </CollectedFrame>
  );
}

function Fact({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div>
      <dt>{label}</dt>
      <dd>{children}</dd>
    </div>
  );
}

export function ContentDetailView() {
  const { scope } = useSignedIn();
  const { collectionId = '' } = useParams();
  const [params] = useSearchParams();
  const query = useQuery({
    queryKey: collectedKeys.content(scope, collectionId),
    queryFn: ({ signal }) => collectedApi.content(collectionId, signal),
  });
  const fromUser = params.get('fromUser');
  const listParams = new URLSearchParams(params);
  listParams.delete('fromUser');
  const listSearch = listParams.toString();
  const back = fromUser
    ? { to: collectedPaths.user(fromUser), label: '返回用户详情' }
    : { to: `${collectedPaths.contents}${listSearch ? `?${listSearch}` : ''}`, label: '采集内容' };

  return (
    <CollectedFrame title="采集内容详情" text="查看采集时保存的正文、媒体与互动数据。" back={back} onRefresh={() => void query.refetch()}>
      <QueryState query={query} className="collected-state" loading="正在加载…">
        {(content) => {
          const metrics = Object.entries(content.metrics ?? {});
          const media = content.sourceMedia ?? [];
          const tags = hashtagsOf(content);
          let images = 0;
          let others = 0;
          return (
            <article className="collected-detail">
              <div className="collected-detail-meta">
                <PlatformName name={content.platform} />
                <span className="collected-badge">{kindLabel(content.kind)}</span>
                <ExternalLink url={content.document?.link} className="collected-source">
                  查看原文
                </ExternalLink>
              </div>
              <h2 className="collected-detail-title">{titleOf(content)}</h2>
              <div className="collected-detail-author">
                <Avatar url={content.author?.avatarUrl} name={authorNameOf(content)} />
                <span>{authorNameOf(content)}</span>
                {content.authorId ? <Link to={collectedPaths.user(content.authorId)}>查看用户及其内容</Link> : null}
              </div>
              <dl className="collected-facts">
                <Fact label="内容 ID">{content.platformContentId || '未提供'}</Fact>
                <Fact label="发布时间">{timeText(content.publishedAt)}</Fact>
                <Fact label="首次采集">{timeText(content.collectedAt)}</Fact>
                <Fact label="最近更新">{timeText(content.updatedAt)}</Fact>
              </dl>
              <p className="collected-body">{bodyOf(content) || '暂无正文'}</p>
              {tags.length > 0 ? (
                <ul className="collected-tags">
                  {tags.map((tag, index) => (
                    <li key={`${index}-${tag}`}>#{tag}</li>
                  ))}
                </ul>
              ) : null}
              {metrics.length > 0 ? (
                <section className="collected-section">
                  <h3>互动数据</h3>
                  <dl className="collected-metrics">
                    {metrics.map(([name, value]) => (
                      <Fact key={name} label={metricLabel(name)}>
                        {metricValue(value)}
                      </Fact>
                    ))}
                  </dl>
                </section>
              ) : null}
              {media.length > 0 ? (
                <section className="collected-section">
                  <h3>媒体来源 {media.length}</h3>
                  <ul className="collected-media">
                    {media.map((medium, index) => {
                      const name = medium.kind === 'image' ? `原图 ${++images}` : `视频 ${++others}`;
                      return (
                        <li key={index}>
                          <ExternalLink url={medium.url}>
                            {medium.kind === 'image' ? (
                              <ExternalPicture url={medium.url} alt={name} fallback={<PictureUnavailable />} />
                            ) : null}
                            <span>{name}</span>
                          </ExternalLink>
                        </li>
                      );
                    })}
                  </ul>
                  <p className="collected-note">点击查看平台原始媒体，来源链接失效时可能无法显示。</p>
                </section>
              ) : null}
            </article>
          );
        }}
      </QueryState>
    </CollectedFrame>
  );
}

export function UserListView() {
  const { scope } = useSignedIn();
  const [params, setParams] = useSearchParams();
  const state = contentListState(params);
  const text = userListQuery(state);
  const query = useQuery({ queryKey: collectedKeys.users(scope, text), queryFn: ({ signal }) => collectedApi.users(text, signal) });
  const filtered = Boolean(state.search || state.platform);
  const setFilter = (key: 'search' | 'platform', value: string) => setParams(withFilter(params, key, value), { replace: true });
  const clearAll = () => setParams(new URLSearchParams(), { replace: true });

  return (
    <CollectedFrame title={LIST_TITLE} text={LIST_TEXT} tab="users" onRefresh={() => void query.refetch()}>
      <div className="page-toolbar">
        <SearchField
          value={state.search}
          label="搜索采集用户"
          placeholder="搜索用户名称或用户 ID"
          onChange={(text) => setFilter('search', text)}
          onClear={() => setFilter('search', '')}
        />
        <PlatformFilter label="用户所属平台" value={state.platform} onChange={(value) => setFilter('platform', value)} />
        {filtered ? (
          <button type="button" className="btn btn-ghost" onClick={clearAll}>
            重置
          </button>
        ) : null}
      </div>
      <QueryState query={query} className="collected-state" loading="正在加载…">
        {(page) => {
          if (page.total === 0 && page.items.length === 0) {
            return (
              <CollectedEmpty
                filtered={filtered}
                filteredTitle="没有符合条件的用户"
                title="还没有采集用户"
                text="采集到的作者会自动整理在这里，点击用户可查看其内容。"
                onClear={clearAll}
              />
            );
          }
          return (
            <>
              <p className="collected-result">
                <span>共 {page.total} 位用户</span>
                <span>按最近更新排序</span>
              </p>
              <div className="collected-users">
                <div className="collected-users-row collected-users-head" aria-hidden="true">
                  <span>用户</span>
                  <span>所属平台</span>
                  <span>已采集内容</span>
                  <span>最近更新</span>
                </div>
                {page.items.map((user) => (
                  <Link
                    key={user.id}
                    className="collected-users-row"
                    to={collectedPaths.user(user.id)}
                    aria-label={`查看用户：${userNameOf(user)}`}
                  >
                    <span className="collected-user-cell">
                      <Avatar url={user.avatarUrl} name={userNameOf(user)} />
                      <span>
                        <span className="collected-user-name">{userNameOf(user)}</span>
                        <span className="collected-user-id">ID：{user.platformUserId}</span>
                      </span>
                    </span>
                    <span>
                      <PlatformName name={user.platform} />
                    </span>
                    <span>{user.contentCount ?? 0} 条内容</span>
                    <span>{timeText(user.updatedAt)}</span>
                  </Link>
                ))}
              </div>
              <PagingBar offset={state.offset} total={page.total} onOffset={(offset) => setParams(withOffset(params, offset))} />
            </>
          );
        }}
      </QueryState>
    </CollectedFrame>
  );
}

export function UserDetailView() {
  const { scope } = useSignedIn();
  const client = useQueryClient();
  const { collectedUserId = '' } = useParams();
  const query = useQuery({
    queryKey: collectedKeys.user(scope, collectedUserId),
    queryFn: ({ signal }) => collectedApi.user(collectedUserId, signal),
  });
  const contents = useContentListQuery(collectedUserId);
  const refresh = () => {
    void query.refetch();
    void client.invalidateQueries({ queryKey: collectedKeys.allContents(scope) });
  };
  return (
    <CollectedFrame
      title="用户详情"
      text="用户资料与已采集内容，一处查看。"
      back={{ to: collectedPaths.users, label: '采集用户' }}
      onRefresh={refresh}
    >
      <QueryState query={query} className="collected-state" loading="正在加载…">
        {(user) => {
          return (
            <div className="collected-profile">
              <Avatar url={user.avatarUrl} name={userNameOf(user)} size="large" />
              <div>
                <h2>{userNameOf(user)}</h2>
                <div className="collected-detail-meta">
                  <PlatformName name={user.platform} />
                  {user.profileUrl ? (
                    <ExternalLink url={user.profileUrl}>平台主页</ExternalLink>
                  ) : (
                    <span className="collected-muted">未提供主页链接</span>
                  )}
                </div>
                <dl className="collected-facts">
                  <Fact label="用户 ID">{user.platformUserId || '未提供'}</Fact>
                  <Fact label="已采集内容">{`${user.contentCount ?? 0} 条`}</Fact>
                  <Fact label="首次采集">{timeText(user.createdAt)}</Fact>
                  <Fact label="最近更新">{timeText(user.updatedAt)}</Fact>
                </dl>
              </div>
            </div>
          );
        }}
      </QueryState>
      <section className="collected-section">
        <h3>用户的内容 {contents.data ? <span className="collected-muted">{contents.data.total}</span> : null}</h3>
        <p className="collected-note">已采集并保存的内容</p>
        <ContentList authorId={collectedUserId} />
      </section>
    </CollectedFrame>
  );
}
