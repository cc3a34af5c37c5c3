// "营销表现": how a content performs across its channels and accounts.
import { failureText } from '../foundation/failureText';
import { useContentStatistics } from './contentQueries';
import type { ContentStatistics, Metrics } from './contentService';
import { countText, rateText } from './formatting';
import { detailTime } from '../foundation/dateText';
import { QueryFailure } from '../ui/QueryState';
import '../ui/DataTable.css';

const TILES: Array<{ key: keyof Metrics; label: string; hint?: string; rate?: boolean }> = [
  { key: 'views', label: '累计播放' },
  { key: 'interactions', label: '累计互动', hint: '点赞 + 评论 + 分享' },
  { key: 'engagementRate', label: '互动率', hint: '互动次数 ÷ 播放次数', rate: true },
  { key: 'likes', label: '点赞', hint: '平台累计值' },
  { key: 'comments', label: '评论', hint: '平台累计值' },
  { key: 'shares', label: '分享', hint: '平台累计值' },
];

const CLOSING_NOTE =
  '统计范围为该内容全部已发布帖子，同一平台帖子去重后汇总，不受发布记录分页影响。以上为最近采集的累计值；播放不等于曝光或独立触达，互动率也不是转化率。曝光、链接点击、转化、投放费用及历史趋势尚未接入。';

function channelName(statistics: ContentStatistics, channel: ContentStatistics['accounts'][number]['channel']): string {
  if (channel === null || channel === undefined) return '—';
  const key = typeof channel === 'string' ? channel : (channel.key ?? '');
  const own = typeof channel === 'string' ? null : channel.name;
  return own || statistics.channels.find((each) => each.key === key)?.name || key || '—';
}

export function StatisticsTab({ contentId }: { contentId: string }) {
  const query = useContentStatistics(contentId, true);
  const statistics = query.data;
  const summary = statistics?.summary;
  const metrics = summary?.metrics ?? null;

  return (
    <section className="content-statistics" aria-labelledby="statistics-title">
      <header className="content-section-header">
        <div>
          <h2 id="statistics-title">营销表现</h2>
          <p className="page-description">查看这条内容在各渠道、账号的传播与互动效果。</p>
        </div>
        <button type="button" className="btn" disabled={query.isFetching} onClick={() => void query.refetch()}>
          刷新数据
        </button>
      </header>

      {query.isPending ? (
        <p className="page-state" role="status">
          正在加载数据…
        </p>
      ) : query.isError && !statistics ? (
        <QueryFailure className="page-state" text={failureText(query.error, '数据加载失败，请重试')} onRetry={() => void query.refetch()} />
      ) : statistics && summary ? (
        <>
          <p className="content-statistics-coverage">
            已采集 {summary.measuredPosts} / {summary.publishedPosts} 条已发布内容
            {summary.updatedAt ? ` · 最近采集 ${detailTime(summary.updatedAt)}` : ''}
            {summary.syncIssues ? ` · ${summary.syncIssues} 条内容同步异常，暂保留已有数据` : ''}
          </p>
          {metrics ? (
            <dl className="statistics-tiles">
              {TILES.map((tile) => (
                <div key={tile.key} className="statistics-tile">
                  <dt>{tile.label}</dt>
                  <dd>{tile.rate ? rateText(metrics[tile.key]) : countText(metrics[tile.key])}</dd>
                  {tile.hint ? <span className="statistics-hint">{tile.hint}</span> : null}
                </div>
              ))}
            </dl>
          ) : (
            <div className="page-state">
              <p className="page-empty-title">暂无营销数据</p>
              <p>
                {summary.publishedPosts > 0
                  ? '内容已发布，等待平台返回可采集的播放和互动数据。非公开内容或平台未提供的指标不会计为零。'
                  : '内容发布后，将在这里汇总播放、点赞、评论、分享和互动率。'}
              </p>
            </div>
          )}
          {statistics.channels.length > 0 ? (
            <section aria-labelledby="channels-title">
              <h3 id="channels-title">渠道表现</h3>
              <ul className="statistics-channels">
                {statistics.channels.map((channel) => (
                  <li key={channel.key} className="statistics-channel">
                    <strong>{channel.name || channel.key}</strong>
                    <span>
                      {channel.measuredPosts}/{channel.publishedPosts} 条已采集
                    </span>
                    <span>播放 {countText(channel.metrics?.views)}</span>
                    <span>互动 {countText(channel.metrics?.interactions)}</span>
                    <span>互动率 {rateText(channel.metrics?.engagementRate)}</span>
                  </li>
                ))}
              </ul>
            </section>
          ) : null}
          {statistics.accounts.length > 0 ? (
            <section aria-labelledby="accounts-title">
              <h3 id="accounts-title">账号表现</h3>
              <div className="data-table-wrap">
                <table className="data-table data-table-wrapping">
                  <thead>
                    <tr>
                      <th scope="col">账号 / 渠道</th>
                      <th scope="col">播放</th>
                      <th scope="col">点赞</th>
                      <th scope="col">评论</th>
                      <th scope="col">分享</th>
                      <th scope="col">互动率</th>
                      <th scope="col">数据覆盖</th>
                    </tr>
                  </thead>
                  <tbody>
                    {statistics.accounts.map((account) => (
                      <tr key={account.key}>
                        <td>
                          <div>{account.name}</div>
                          <div className="statistics-channel-name">{channelName(statistics, account.channel)}</div>
                        </td>
                        <td>{countText(account.metrics?.views)}</td>
                        <td>{countText(account.metrics?.likes)}</td>
                        <td>{countText(account.metrics?.comments)}</td>
                        <td>{countText(account.metrics?.shares)}</td>
                        <td>{rateText(account.metrics?.engagementRate)}</td>
                        <td>
                          {account.measuredPosts}/{account.publishedPosts} 条
                          {account.syncIssues ? <div className="statistics-sync">部分数据待更新</div> : null}
                        </td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              </div>
            </section>
          ) : null}
          <p className="content-note">{CLOSING_NOTE}</p>
        </>
      ) : null}
    </section>
  );
}
