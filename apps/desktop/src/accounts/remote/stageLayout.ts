// The workbench stage's layout rules: how many pictures a page holds, its
// grid, the primary picture and the footer's range text.

export type LayoutName = 'four' | 'nine' | 'focus' | 'single';

export interface LayoutChoice {
  name: LayoutName;
  label: string;
  perPage: number;
}

export const LAYOUTS: readonly LayoutChoice[] = [
  { name: 'four', label: '四宫格', perPage: 4 },
  { name: 'nine', label: '九宫格', perPage: 9 },
  { name: 'focus', label: '主次视图', perPage: 5 },
  { name: 'single', label: '单画面', perPage: 1 },
];

export const DEFAULT_LAYOUT: LayoutName = 'focus';

export const perPage = (layout: LayoutName) => LAYOUTS.find((choice) => choice.name === layout)?.perPage ?? 5;

export const pageCount = (shown: number, layout: LayoutName) => Math.max(1, Math.ceil(shown / perPage(layout)));

/** 1 for at most one picture or the single layout, else at most 3 ("nine") or 2 across. */
export function columnsFor(pictures: number, layout: LayoutName): number {
  if (pictures <= 1 || layout === 'single') return 1;
  return Math.min(pictures, layout === 'nine' ? 3 : 2);
}

export interface StagePage {
  /** The accounts on this page, in order. */
  ids: string[];
  /** The page shown (0-based), within the pages there are. */
  page: number;
  pages: number;
  columns: number;
  rows: number;
  /** The selected account when it is on the page, else the first. */
  primary: string | null;
  /** "当前 first–last / shown 个画面", or "未选择画面". */
  rangeText: string;
}

export function stagePage(shown: readonly string[], layout: LayoutName, page: number, selected: string | null): StagePage {
  const size = perPage(layout);
  const pages = pageCount(shown.length, layout);
  const current = Math.min(Math.max(0, page), pages - 1);
  const ids = shown.slice(current * size, current * size + size);
  const columns = columnsFor(ids.length, layout);
  const first = current * size + 1;
  return {
    ids,
    page: current,
    pages,
    columns,
    rows: ids.length === 0 ? 0 : Math.ceil(ids.length / columns),
    primary: selected !== null && ids.includes(selected) ? selected : (ids[0] ?? null),
    rangeText: shown.length === 0 ? '未选择画面' : `当前 ${first}–${first + ids.length - 1} / ${shown.length} 个画面`,
  };
}

/** The shown list with `id` first. */
export function moveToFront(shown: readonly string[], id: string): string[] {
  return [id, ...shown.filter((each) => each !== id)];
}
