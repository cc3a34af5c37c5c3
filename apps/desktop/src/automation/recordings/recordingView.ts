// What the recordings table shows: the records matching the search and the
// platform, ten to a page, computed here after filtering.
import type { RecordingRow } from './recordingRecords';

export const PAGE_SIZE = 10;
export const ALL_PLATFORMS = '';

export interface RecordingFilter {
  search: string;
  platform: string;
}

export function filterRecordings(rows: readonly RecordingRow[], { search, platform }: RecordingFilter): RecordingRow[] {
  const needle = search.trim().toLowerCase();
  return rows.filter(
    (row) =>
      (platform === ALL_PLATFORMS || row.platform.toLowerCase() === platform.toLowerCase()) &&
      (needle === '' || `${row.name} ${row.platform}`.toLowerCase().includes(needle)),
  );
}

export interface RecordingPage {
  rows: RecordingRow[];
  /** From 1; a page past the last moves back to the last. */
  page: number;
  pages: number;
}

export function recordingPage(rows: readonly RecordingRow[], requested: number): RecordingPage {
  const pages = Math.max(1, Math.ceil(rows.length / PAGE_SIZE));
  const page = Math.min(Math.max(1, requested), pages);
  return { rows: rows.slice((page - 1) * PAGE_SIZE, page * PAGE_SIZE), page, pages };
}
