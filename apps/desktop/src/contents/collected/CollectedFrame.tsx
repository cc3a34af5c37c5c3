// The frame of every collected view: header with its text and "刷新", the
// back link of the detail views, the tabs of the two lists, the paging bar and
// the lists' empty box.
import type { ReactNode } from 'react';
import { Link } from 'react-router';

import { collectedPaths, paging } from './collectedAddress';

export interface CollectedFrameProps {
  title: string;
  text: string;
  onRefresh(): void;
  /** The two lists show tabs; the detail views a back link. */
  tab?: 'users' | 'contents';
  back?: { to: string; label: string };
  children: ReactNode;
}

export function CollectedFrame({ title, text, onRefresh, tab, back, children }: CollectedFrameProps) {
  return (
    <section className="collected-page" aria-labelledby="page-title">
      {back ? (
        <Link className="collected-back" to={back.to}>
          ← {back.label}
        </Link>
      ) : null}
      <header className="page-header page-header-top">
        <div>
          <h1 id="page-title">{title}</h1>
          <p className="collected-text">{text}</p>
        </div>
        <button type="button" className="btn" onClick={onRefresh}>
          刷新
        </button>
      </header>
      {tab ? (
        <nav className="page-tabs" aria-label="采集分类">
          <Link className="page-tab" to={collectedPaths.users} aria-current={tab === 'users' ? 'page' : undefined}>
            用户
          </Link>
          <Link className="page-tab" to={collectedPaths.contents} aria-current={tab === 'contents' ? 'page' : undefined}>
            内容
          </Link>
        </nav>
      ) : null}
      {children}
    </section>
  );
}

export function PagingBar({ offset, total, onOffset }: { offset: number; total: number; onOffset(offset: number): void }) {
  if (total <= 0) return null;
  const { from, to, page, previous, next } = paging(offset, total);
  return (
    <nav className="collected-paging" aria-label="分页">
      <span>
        显示 {from}–{to} / {total} 条
      </span>
      <button type="button" className="btn btn-sm" disabled={previous === null} onClick={() => onOffset(previous ?? 0)}>
        上一页
      </button>
      <span>第 {page} 页</span>
      <button type="button" className="btn btn-sm" disabled={next === null} onClick={() => next !== null && onOffset(next)}>
        下一页
      </button>
    </nav>
  );
}

export interface CollectedEmptyProps {
  /** A search or filter is in effect: the box offers "清除筛选". */
  filtered: boolean;
  /** The title when filtered ("没有符合条件的…"). */
  filteredTitle: string;
  /** The title and line when nothing has been collected yet. */
  title: string;
  text: string;
  onClear(): void;
}

/** A list's empty box: nothing matches its filters, or nothing is collected yet. */
export function CollectedEmpty({ filtered, filteredTitle, title, text, onClear }: CollectedEmptyProps) {
  return filtered ? (
    <div className="collected-empty">
      <p className="collected-empty-title">{filteredTitle}</p>
      <p>试试其他关键词，或清除筛选条件。</p>
      <button type="button" className="btn" onClick={onClear}>
        清除筛选
      </button>
    </div>
  ) : (
    <div className="collected-empty">
      <p className="collected-empty-title">{title}</p>
      <p>{text}</p>
    </div>
  );
}
