// Which rows of a long list of rows of one height are drawn: those in its
// scrolled view and a few either side, and one row that has to stay in the
// page wherever the view is (the one holding the focus).

/** Rows `from` to `to` - 1. */
export interface RowRun {
  from: number;
  to: number;
}

/** Rows drawn beyond each edge of the view, so a short scroll or an arrow key finds its row drawn. */
export const OVERSCAN_ROWS = 8;

/**
 * The runs of rows drawn, in order and apart: the rows that meet the view
 * (`scrollTop` down `viewHeight` pixels, clamped to the list's end) widened by
 * `overscan` rows each side, and row `keep` when it is one of the list's.
 * The gaps between the runs are left blank at the rows' height.
 */
export function drawnRuns(
  count: number,
  rowHeight: number,
  scrollTop: number,
  viewHeight: number,
  keep: number | null,
  overscan = OVERSCAN_ROWS,
): RowRun[] {
  if (count <= 0) return [];
  const top = Math.max(0, Math.min(scrollTop, count * rowHeight - viewHeight));
  const from = Math.max(0, Math.floor(top / rowHeight) - overscan);
  const to = Math.min(count, Math.max(from + 1, Math.ceil((top + viewHeight) / rowHeight) + overscan));
  const view = { from, to };
  if (keep === null || keep < 0 || keep >= count) return [view];
  // Next to the view or in it: one run.
  if (keep >= from - 1 && keep <= to) return [{ from: Math.min(from, keep), to: Math.max(to, keep + 1) }];
  const kept = { from: keep, to: keep + 1 };
  return keep < from ? [kept, view] : [view, kept];
}

/** What a windowed list draws, top to bottom: rows, and blanks standing for `rows` rows not drawn. */
export type DrawnItem = { kind: 'row'; index: number } | { kind: 'blank'; at: number; rows: number };

/** The runs of a list of `count` rows laid out with a blank before, between and after them where rows are left out. */
export function drawnItems(runs: readonly RowRun[], count: number): DrawnItem[] {
  const items: DrawnItem[] = [];
  let next = 0;
  for (const run of [...runs, { from: count, to: count }]) {
    if (run.from > next) items.push({ kind: 'blank', at: next, rows: run.from - next });
    for (let index = run.from; index < run.to; index += 1) items.push({ kind: 'row', index });
    next = run.to;
  }
  return items;
}
