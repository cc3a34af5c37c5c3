// "版本历史": the platform's releases, newest first, in pages of 20.
import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';

import { HISTORY_PAGE_SIZE, releaseHistory } from './releaseService';
import type { HistoryRelease } from './updateRecords';
import { notesText } from './viewTexts';
import { QueryState } from '../ui/QueryState';
import '../ui/Card.css';

const HISTORY_FAILED = '版本服务请求失败，请重试';
const PUBLISHED = new Intl.DateTimeFormat('zh-CN', { year: 'numeric', month: 'long', day: 'numeric' });

function publishedText(value: string | null | undefined): string | null {
  if (!value) return null;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? null : PUBLISHED.format(date);
}

export function ReleaseHistory({ platform, installedVersion }: { platform: string; installedVersion: string | null }) {
  const [offset, setOffset] = useState(0);
  const query = useQuery({
    queryKey: ['desktop-releases', platform, offset],
    queryFn: () => releaseHistory(platform, offset),
  });
  const items = query.data?.items ?? [];
  const hasMore = query.data?.hasMore === true;

  return (
    <section className="card release-history" aria-labelledby="release-history-title">
      <header className="card-header">
        <h2 id="release-history-title">版本历史</h2>
        <p>查看每个版本的新增、优化与修复</p>
      </header>
      <QueryState
        query={query}
        className="card-state"
        loading="正在读取版本…"
        failure={HISTORY_FAILED}
        empty={items.length === 0 ? <p className="card-state">尚无公开版本记录，发布后会显示在这里。</p> : null}
      >
        <ol className="release-list">
          {items.map((release, index) => (
            <HistoryEntry
              key={release.id}
              release={release}
              open={(offset === 0 && index === 0) || release.current === true}
              installed={release.version === installedVersion}
            />
          ))}
        </ol>
      </QueryState>
      {offset > 0 || hasMore ? (
        <nav className="release-paging" aria-label="版本历史分页">
          <button
            type="button"
            className="btn btn-sm"
            disabled={offset === 0}
            onClick={() => setOffset(Math.max(0, offset - HISTORY_PAGE_SIZE))}
          >
            上一页
          </button>
          <span>第 {offset / HISTORY_PAGE_SIZE + 1} 页</span>
          <button type="button" className="btn btn-sm" disabled={!hasMore} onClick={() => setOffset(offset + HISTORY_PAGE_SIZE)}>
            下一页
          </button>
        </nav>
      ) : null}
    </section>
  );
}

function HistoryEntry({ release, open, installed }: { release: HistoryRelease; open: boolean; installed: boolean }) {
  const withdrawn = release.status === 'withdrawn';
  const published = publishedText(release.publishedAt);
  return (
    <li className={withdrawn ? 'release-entry is-withdrawn' : 'release-entry'}>
      <details open={open}>
        <summary>
          <span className="release-entry-title">{`v${release.version} · ${release.title}`}</span>
          {installed ? <span className="update-badge update-badge-muted">当前安装</span> : null}
          {release.current ? <span className="update-badge">最新版本</span> : null}
          {withdrawn ? <span className="update-badge update-badge-danger">已撤回</span> : null}
          {published ? <time dateTime={release.publishedAt ?? undefined}>{published}</time> : null}
        </summary>
        <p className="release-notes">{notesText(release.releaseNotes)}</p>
        {withdrawn ? <p className="release-withdrawn">此版本已停止提供下载，请使用最新版本。</p> : null}
      </details>
    </li>
  );
}
