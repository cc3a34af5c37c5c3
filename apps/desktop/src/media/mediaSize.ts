/** The size on a library card: below 1 MiB the nearest whole kilobytes (at least 1), else megabytes with one decimal. */
export function mediaSizeText(bytes: number): string {
  const MiB = 1024 * 1024;
  if (bytes < MiB) return `${Math.max(1, Math.round(bytes / 1024))} KB`;
  return `${(bytes / MiB).toFixed(1)} MB`;
}
