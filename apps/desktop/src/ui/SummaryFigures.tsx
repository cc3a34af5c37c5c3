// The row of figures under a page's header ("page-summary" of page.css). A
// figure whose list has not been read, or failed to be read, is unknown and
// shows as "—", never as 0.
export const UNKNOWN_FIGURE = '—';

export interface SummaryFigure {
  label: string;
  /** undefined while not known. */
  count: number | undefined;
}

/** A count as a page shows it: the number, or "—" while it is not known. */
export function figureText(count: number | undefined): string {
  return count === undefined ? UNKNOWN_FIGURE : String(count);
}

export function SummaryFigures({ figures }: { figures: readonly SummaryFigure[] }) {
  return (
    <dl className="page-summary">
      {figures.map((figure) => (
        <div key={figure.label}>
          <dt>{figure.label}</dt>
          <dd>{figureText(figure.count)}</dd>
        </div>
      ))}
    </dl>
  );
}
