// What a windowed list draws: the rows in view and a few around, the row
// holding the focus wherever the view is (a row the browser's focus is in is
// never taken out from under it), and blank rows of their height standing
// for the rows left out, so the list scrolls as if every row were there.
import type { ReactNode } from 'react';
import { defaultRangeExtractor, measureElement, type Range, type VirtualItem, type Virtualizer } from '@tanstack/react-virtual';

/** The rows in view and around it, and `kept` (the one holding the focus) wherever the view is. */
export const drawnWith = (kept: number | null) => (range: Range) => {
  const indexes = defaultRangeExtractor(range);
  if (kept === null || kept < 0 || kept >= range.count || indexes.includes(kept)) return indexes;
  return [...indexes, kept].sort((a, b) => a - b);
};

/** A drawn row's height as laid out; a row not laid out (no height) keeps its estimate. */
export function measuredRow<S extends Element, E extends Element>(
  element: E,
  entry: ResizeObserverEntry | undefined,
  list: Virtualizer<S, E>,
): number {
  const size = measureElement(element, entry, list);
  return size > 0 ? size : list.options.estimateSize(list.indexFromElement(element));
}

const blank = (at: number, height: number) =>
  height > 0 ? <li key={`blank-${at}`} className="windowed-blank" role="presentation" aria-hidden="true" style={{ height }} /> : null;

/** The list items of a windowed list: each drawn row (`row(index)`) with blanks for the rows between and after. */
export function windowedItems(items: readonly VirtualItem[], totalSize: number, row: (index: number) => ReactNode): ReactNode[] {
  const rows: ReactNode[] = [];
  let end = 0;
  for (const item of items) {
    rows.push(blank(end, item.start - end), row(item.index));
    end = item.end;
  }
  rows.push(blank(end, totalSize - end));
  return rows;
}
