// A scrolled list of many rows of one height, drawn a view at a time.
import { useCallback, useLayoutEffect, useState, type RefObject, type UIEvent } from 'react';

import { drawnItems, drawnRuns, type DrawnItem } from './listWindow';

/** A row's height before one is measured: a 21 px line and 8 px above and below. */
const ROW_HEIGHT_GUESS = 37;
/** The view's height before it is measured: the tallest menu. */
const VIEW_HEIGHT_GUESS = 320;

export interface ListWindow {
  /** What to draw, in order; null when the list is drawn whole. */
  items: DrawnItem[] | null;
  rowHeight: number;
  onScroll: (event: UIEvent<HTMLElement>) => void;
  /** Has row `index` of the current rows drawn wherever the view is, until the rows change or another is kept. */
  keep: (index: number) => void;
  /** Takes the list's size and scroll offset again (after a focus moved it), before paint. */
  measure: () => void;
}

/**
 * The rows of `rows` that `listRef`'s scroll box draws when `windowed`: those
 * in its view and a few around, and the kept one. Its view, its scroll offset
 * and a row's height are measured when it opens or its rows change, before
 * paint, and again on `measure`.
 */
export function useListWindow(listRef: RefObject<HTMLElement | null>, rows: readonly unknown[], windowed: boolean): ListWindow {
  const [scrollTop, setScrollTop] = useState(0);
  const [rowHeight, setRowHeight] = useState(ROW_HEIGHT_GUESS);
  const [viewHeight, setViewHeight] = useState(VIEW_HEIGHT_GUESS);
  const [kept, setKept] = useState<{ rows: readonly unknown[]; index: number } | null>(null);

  const measure = useCallback(() => {
    const list = listRef.current;
    if (!windowed || !list) return;
    if (list.clientHeight > 0) setViewHeight(list.clientHeight);
    const row = list.querySelector<HTMLElement>('[role="option"]');
    if (row && row.offsetHeight > 0) setRowHeight(row.offsetHeight);
    setScrollTop(list.scrollTop);
  }, [listRef, windowed]);
  useLayoutEffect(measure, [measure, rows]);

  const onScroll = useCallback((event: UIEvent<HTMLElement>) => setScrollTop(event.currentTarget.scrollTop), []);
  const keep = useCallback((index: number) => setKept({ rows, index }), [rows]);

  const keptIndex = kept && kept.rows === rows ? kept.index : null;
  const items = windowed ? drawnItems(drawnRuns(rows.length, rowHeight, scrollTop, viewHeight, keptIndex), rows.length) : null;
  return { items, rowHeight, onScroll, keep, measure };
}
