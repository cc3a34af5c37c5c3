// A content page before its content shows: the page's title over the loading
// line, or over the failed read with "重试" when the read failed with nothing
// to show.
import type { ReactNode } from 'react';

import { QueryState, type QueryView } from '../ui/QueryState';
import type { ContentItem } from './contentItem';

export interface ContentLoadingProps {
  title: string;
  query: QueryView<ContentItem>;
  /** The way back, above the header. */
  back?: ReactNode;
}

export function ContentLoading({ title, query, back }: ContentLoadingProps) {
  // The page is not shown yet whatever the read holds (the editor waits for
  // an answer of its own visit): it loads until the read fails without data.
  const waiting = { ...query, data: undefined, isPending: !query.isError || query.data !== undefined };
  return (
    <section className="content-page" aria-labelledby="page-title">
      {back}
      <header className="page-header">
        <h1 id="page-title">{title}</h1>
      </header>
      <QueryState query={waiting} className="page-state" loading="正在加载内容…" failure="内容加载失败，请重试" />
    </section>
  );
}
