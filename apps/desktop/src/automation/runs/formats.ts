// Dates and step durations as runs and scripts show them.

const FULL: Intl.DateTimeFormatOptions = {
  year: 'numeric',
  month: '2-digit',
  day: '2-digit',
  hour: '2-digit',
  minute: '2-digit',
  second: '2-digit',
  hour12: false,
};

function formatted(value: string | null | undefined, options: Intl.DateTimeFormatOptions): string {
  if (!value) return '—';
  const time = new Date(value);
  return Number.isNaN(time.getTime()) ? '—' : time.toLocaleString('zh-CN', options);
}

/** Year to second in local time, or "—" when missing or invalid. */
export function fullDateTime(value: string | null | undefined): string {
  return formatted(value, FULL);
}

export interface TimedStep {
  state: string;
  startedAt?: string | null;
  endedAt?: string | null;
}

/** How long a step took: "进行中" while started without an end, "—" when unknown. */
export function stepDuration(step: TimedStep): string {
  if (!step.endedAt) return step.state === 'started' ? '进行中' : '—';
  const span = new Date(step.endedAt).getTime() - new Date(step.startedAt ?? '').getTime();
  if (!Number.isFinite(span) || span < 0) return '—';
  if (span < 1000) return `${Math.floor(span)} 毫秒`;
  // Truncated like the minutes form, so 59,960 ms never reads "60.0 秒".
  if (span < 60_000) return `${(Math.floor(span / 100) / 10).toFixed(1)} 秒`;
  const seconds = Math.floor(span / 1000);
  return `${Math.floor(seconds / 60)} 分 ${seconds % 60} 秒`;
}
