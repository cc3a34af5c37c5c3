// What the service says about releases, and the controller's phases.
import { boolean, id, listOf, numberOrNull, optionalText, readWith, record, text, textOrNull, z } from '../api/read';

export type CheckStatus = 'up_to_date' | 'no_release' | 'incompatible' | 'available' | 'manual_update' | 'paused';
export type ReminderLevel = 'important' | 'normal';

export interface Release {
  id: string;
  version: string;
  title: string;
  releaseNotes: string;
  minOsVersion?: string | null;
  updaterSize?: number | null;
}

/** The answer of the service's update check. */
export interface CheckResult {
  status: CheckStatus;
  reminderLevel?: ReminderLevel;
  release?: Release | null;
}

/** One entry of the release history. */
export interface HistoryRelease {
  id: string;
  version: string;
  title: string;
  releaseNotes: string;
  status?: string;
  current?: boolean;
  publishedAt?: string | null;
}

export interface HistoryPage {
  items: HistoryRelease[];
  hasMore: boolean;
}

export type Phase = 'idle' | 'checking' | 'downloading' | 'ready' | 'installing';

export interface Progress {
  downloaded: number;
  /** 0 when the download's size is not known. */
  total: number;
}

/** A result that offers a release: "available" or "manual_update" with a release. */
export function offeredRelease(result: CheckResult | null): Release | null {
  if (!result?.release) return null;
  return result.status === 'available' || result.status === 'manual_update' ? result.release : null;
}

// ---- reading the service's answers ----------------------------------------------

const releaseSchema = record({
  id: text(),
  version: text(),
  title: text(),
  releaseNotes: text(),
  minOsVersion: textOrNull(),
  updaterSize: numberOrNull(),
});

/** A check's answer; its status stays as sent (an unknown one offers nothing), a release that is no record is none. */
const checkSchema = record({
  status: z.string(),
  reminderLevel: z.enum(['important', 'normal']).optional().catch(undefined),
  release: releaseSchema.nullable().optional().catch(null),
});

const historySchema = record({
  items: listOf(
    record({
      id: id(),
      version: text(),
      title: text(),
      releaseNotes: text(),
      status: optionalText(),
      current: boolean(false),
      publishedAt: textOrNull(),
    }),
  ),
  hasMore: boolean(false),
}).catch({ items: [], hasMore: false });

/** An update check's answer; one without a text status is refused. */
export const readCheckResult = (answer: unknown): CheckResult => readWith(checkSchema, answer, '更新信息') as CheckResult;
export const readHistoryPage = (answer: unknown): HistoryPage => historySchema.parse(answer);
