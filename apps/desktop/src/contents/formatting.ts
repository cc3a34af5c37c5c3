// How the content pages write times and numbers.

const SHORT_TIME = new Intl.DateTimeFormat('zh-CN', { month: 'numeric', day: 'numeric', hour: '2-digit', minute: '2-digit' });
const FULL_TIME = new Intl.DateTimeFormat('zh-CN', {
  year: 'numeric',
  month: '2-digit',
  day: '2-digit',
  hour: '2-digit',
  minute: '2-digit',
});
const NUMBER = new Intl.NumberFormat('zh-CN');

function dateOf(value: string | null | undefined): Date | null {
  const date = new Date(value ?? '');
  return Number.isNaN(date.getTime()) ? null : date;
}

/** Month, day, hour and minute. */
export function shortTime(value: string | null | undefined): string {
  const date = dateOf(value);
  return date ? SHORT_TIME.format(date) : '—';
}

export function fullTime(value: string | null | undefined): string {
  const date = dateOf(value);
  return date ? FULL_TIME.format(date) : '—';
}

/** A count with Chinese digit grouping; "—" when missing. */
export function countText(value: number | null | undefined): string {
  return typeof value === 'number' && Number.isFinite(value) ? NUMBER.format(value) : '—';
}

/** A rate (a ratio) as a percentage with two decimals; "—" when missing. */
export function rateText(value: number | null | undefined): string {
  return typeof value === 'number' && Number.isFinite(value) ? `${(value * 100).toFixed(2)}%` : '—';
}
