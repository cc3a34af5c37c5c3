// When the banner reminds the user of an offered release, and what "稍后" and
// "跳过此版本" store.
import { STORAGE_KEYS } from '../foundation/storage';
import type { ReminderLevel } from './updateRecords';

export interface ReminderRecord {
  version: string;
  skipped: boolean;
  /** Milliseconds since the epoch. */
  remindAt: number;
}

const HOUR_MS = 60 * 60 * 1000;

/** The stored record; a missing, unreadable or incomplete value is no record. */
export function parseReminder(text: string | null): ReminderRecord | null {
  if (text === null) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null) return null;
  const { version, skipped, remindAt } = value as Record<string, unknown>;
  if (typeof version !== 'string' || typeof skipped !== 'boolean' || typeof remindAt !== 'number') return null;
  return { version, skipped, remindAt };
}

/**
 * Whether an automatic check shows the banner for version `version` of level
 * `level` at `now`: a skipped version stays silent until another is offered,
 * except that an important release ignores the skip; "稍后" is silent until
 * its time.
 */
export function shouldRemind(version: string, level: ReminderLevel, record: ReminderRecord | null, now: number): boolean {
  if (record === null || record.version !== version) return true;
  if (level === 'important' && record.skipped) return true;
  if (record.skipped) return false;
  return now >= record.remindAt;
}

/** The record "跳过此版本" (skip) or "稍后" stores. */
export function dismissal(version: string, level: ReminderLevel, skip: boolean, now: number): ReminderRecord {
  if (skip) return { version, skipped: true, remindAt: 0 };
  return { version, skipped: false, remindAt: now + (level === 'important' ? 4 : 24) * HOUR_MS };
}

export const reminderStore = {
  read(storage: Storage): ReminderRecord | null {
    return parseReminder(storage.getItem(STORAGE_KEYS.updateReminder));
  },
  write(storage: Storage, record: ReminderRecord): void {
    storage.setItem(STORAGE_KEYS.updateReminder, JSON.stringify(record));
  },
};

/** The automatic download switch: on only for the stored text "true". */
export const autoDownloadStore = {
  read(storage: Storage): boolean {
    return storage.getItem(STORAGE_KEYS.updateAutoDownload) === 'true';
  },
  write(storage: Storage, on: boolean): void {
    storage.setItem(STORAGE_KEYS.updateAutoDownload, on ? 'true' : 'false');
  },
};
