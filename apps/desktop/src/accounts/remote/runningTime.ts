// The card's running time: HH:MM:SS since the session's start.

export function runningTime(createdAt: string | undefined, now: number): string {
  const started = createdAt ? Date.parse(createdAt) : Number.NaN;
  const seconds = Number.isNaN(started) ? 0 : Math.max(0, Math.floor((now - started) / 1000));
  const two = (value: number) => String(value).padStart(2, '0');
  return `${two(Math.floor(seconds / 3600))}:${two(Math.floor(seconds / 60) % 60)}:${two(seconds % 60)}`;
}
