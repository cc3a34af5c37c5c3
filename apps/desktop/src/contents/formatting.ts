// How the content pages write numbers (times: foundation/dateText).

const NUMBER = new Intl.NumberFormat('zh-CN');

/** A count with Chinese digit grouping; "—" when missing. */
export function countText(value: number | null | undefined): string {
  return typeof value === 'number' && Number.isFinite(value) ? NUMBER.format(value) : '—';
}

/** A rate (a ratio) as a percentage with two decimals; "—" when missing. */
export function rateText(value: number | null | undefined): string {
  return typeof value === 'number' && Number.isFinite(value) ? `${(value * 100).toFixed(2)}%` : '—';
}
