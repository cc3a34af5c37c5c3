// How the about view writes sizes and download progress.
import type { Progress } from './updateRecords';

const MIB = 1024 * 1024;

/** Megabytes with one decimal. */
export function megabytes(bytes: number): string {
  return `${(bytes / MIB).toFixed(1)} MB`;
}

/** The rounded share of the total in percent, at most 100; null while the total is not known. */
export function progressPercent({ downloaded, total }: Progress): number | null {
  if (!(total > 0)) return null;
  return Math.min(100, Math.round((downloaded / total) * 100));
}
