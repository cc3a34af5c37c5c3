// The previous and next buttons under an AI history list, by a fixed page
// size from an offset.
export interface HistoryPagerProps {
  /** The navigation's accessible name. */
  label: string;
  offset: number;
  pageSize: number;
  /** Whether a page follows this one. */
  more: boolean;
  previousText: string;
  nextText: string;
  onChange(offset: number): void;
}

export function HistoryPager({ label, offset, pageSize, more, previousText, nextText, onChange }: HistoryPagerProps) {
  return (
    <nav className="ai-pager" aria-label={label}>
      <button type="button" className="btn btn-sm" disabled={offset === 0} onClick={() => onChange(Math.max(0, offset - pageSize))}>
        {previousText}
      </button>
      <button type="button" className="btn btn-sm" disabled={!more} onClick={() => onChange(offset + pageSize)}>
        {nextText}
      </button>
    </nav>
  );
}
