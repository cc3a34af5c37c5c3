// How the front end writes a moment, in the user's local time: one form for
// lists (month, day and time) and one for details (with the year); a bare day
// in its detail form. Missing or unreadable moments read "—" unless the caller
// names its own text.

const LIST = new Intl.DateTimeFormat('zh-CN', { month: 'long', day: 'numeric', hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });
const DETAIL = new Intl.DateTimeFormat('zh-CN', {
  year: 'numeric',
  month: '2-digit',
  day: '2-digit',
  hour: '2-digit',
  minute: '2-digit',
  hourCycle: 'h23',
});
const DAY = new Intl.DateTimeFormat('zh-CN', { year: 'numeric', month: '2-digit', day: '2-digit' });

function written(format: Intl.DateTimeFormat, value: string | number | null | undefined, missing: string): string {
  if (value === null || value === undefined || value === '') return missing;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? missing : format.format(date);
}

/** In a list: "12月14日 10:46". */
export function listTime(value: string | number | null | undefined, missing = '—'): string {
  return written(LIST, value, missing);
}

/** In a detail: "2026/12/14 10:46". */
export function detailTime(value: string | number | null | undefined, missing = '—'): string {
  return written(DETAIL, value, missing);
}

/** A day: "2026/12/14". */
export function dayText(value: string | number | null | undefined, missing = '—'): string {
  return written(DAY, value, missing);
}

const TYPED_DAY = /^\s*(\d{4})\/(\d{1,2})\/(\d{1,2})\s*$/;
const twoDigits = (value: number) => String(value).padStart(2, '0');

/**
 * A day typed in the day form ("2026/12/14"; month and day may have one digit)
 * as its calendar date "2026-12-14"; undefined when the text is not a real day
 * of that form (2026/02/30 included).
 */
export function readTypedDay(text: string): string | undefined {
  const parts = TYPED_DAY.exec(text);
  if (!parts) return undefined;
  const [year, month, day] = parts.slice(1).map(Number) as [number, number, number];
  const date = new Date(year, month - 1, day);
  if (date.getFullYear() !== year || date.getMonth() !== month - 1 || date.getDate() !== day) return undefined;
  return `${year}-${twoDigits(month)}-${twoDigits(day)}`;
}

/** A calendar date "2026-12-14" in the day form "2026/12/14"; "" for "". */
export function typedDay(date: string): string {
  return date.replaceAll('-', '/');
}
