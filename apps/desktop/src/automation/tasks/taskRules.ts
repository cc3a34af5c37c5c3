// The account automation tab's rules: which scripts suit an account, what a
// task's version and schedule read, which version a fixed policy holds, and
// how the scheduled time goes between the time field and the service.
import type { AutomationGraph, AutomationRun, AutomationScript, AutomationScriptVersion, AutomationTask } from '../../automation-engine';
import { fullDateTime } from '../runs/formats';
import { UNIVERSAL } from '../library/scriptRules';

/** The account fields the automation tab reads. */
export interface TaskAccount {
  id: string;
  displayName: string;
  platform: string;
}

export type VersionPolicy = AutomationTask['versionPolicy'];
export type ExecutionTarget = AutomationTask['executionTarget'];

export const TAKEOVER_CLOUD_NOTE = '该脚本包含人工接管，仅支持当前电脑';

/** The scripts offered for an account: universal ones and those of its platform (any case). */
export function applicableScripts<T extends Pick<AutomationScript, 'platform'>>(scripts: readonly T[], platform: string): T[] {
  const wanted = platform.toLowerCase();
  return scripts.filter((script) => script.platform === UNIVERSAL || script.platform.toLowerCase() === wanted);
}

/** A graph with a human.takeover node runs only on this computer. */
export function needsThisComputer(graph: AutomationGraph | undefined): boolean {
  return graph?.nodes.some((node) => node.type === 'human.takeover') ?? false;
}

/** The version a fixed policy holds: the held one when listed, else the first listed (or 0). */
export function heldVersion(versions: readonly AutomationScriptVersion[], held: number): number {
  if (versions.some((entry) => entry.version === held)) return held;
  return versions[0]?.version ?? 0;
}

/** "v<n> · 最新" or "v<n> · 固定" of a listed task. */
export function taskVersionText(task: Pick<AutomationTask, 'displayVersion' | 'scriptVersion' | 'versionPolicy'>): string {
  return `v${task.displayVersion ?? task.scriptVersion} · ${task.versionPolicy === 'latest' ? '最新' : '固定'}`;
}

/** The policy line of the selected task: "跟随最新版本" or "固定 v<n>". */
export function taskPolicyText(task: Pick<AutomationTask, 'displayVersion' | 'scriptVersion' | 'versionPolicy'>): string {
  return task.versionPolicy === 'latest' ? '跟随最新版本' : `固定 v${task.displayVersion ?? task.scriptVersion}`;
}

export function taskScheduleText(scheduledAt: string | null | undefined): string {
  return scheduledAt ? `计划 ${fullDateTime(scheduledAt)}` : '手动执行';
}

export const taskStateText = (state: AutomationTask['state']) =>
  state === 'enabled' ? '已启用' : state === 'paused' ? '已暂停' : '已归档';

const twoDigits = (value: number) => String(value).padStart(2, '0');

/**
 * How the time field is written, shown with the next whole local hour after
 * `now`: a time typed as shown is still to come, never a moment already past.
 */
export function scheduleFieldExample(now: number): string {
  const next = new Date(now);
  next.setMinutes(0, 0, 0);
  next.setHours(next.getHours() + 1);
  return localFieldValue(next.toISOString());
}

/** Whether the field holds a readable time that is not after `now`: saved, such a task runs at once. */
export function scheduleHasPassed(value: string, now: number): boolean {
  const iso = isoFromField(value);
  return iso !== undefined && Date.parse(iso) <= now;
}

const FIELD_FORM = /^\s*(\d{4})\/(\d{1,2})\/(\d{1,2})\s+(\d{1,2}):(\d{2})\s*$/;

/** An ISO time as the time field shows it, local and to the minute ("2026/12/15 02:18"); "" when missing or invalid. */
export function localFieldValue(iso: string | null | undefined): string {
  if (!iso) return '';
  const time = new Date(iso);
  if (Number.isNaN(time.getTime())) return '';
  return `${time.getFullYear()}/${twoDigits(time.getMonth() + 1)}/${twoDigits(time.getDate())} ${twoDigits(
    time.getHours(),
  )}:${twoDigits(time.getMinutes())}`;
}

/** The field's local time as ISO-8601, or undefined when the field is empty or not a real time of that form. */
export function isoFromField(value: string): string | undefined {
  const parts = FIELD_FORM.exec(value);
  if (!parts) return undefined;
  const [year, month, day, hour, minute] = parts.slice(1).map(Number) as [number, number, number, number, number];
  if (hour > 23 || minute > 59) return undefined;
  const time = new Date(year, month - 1, day, hour, minute);
  // A day the month does not have (2026/02/30) moves the date: refused.
  if (time.getFullYear() !== year || time.getMonth() !== month - 1 || time.getDate() !== day) return undefined;
  return time.toISOString();
}

/** Whether the field can be saved: empty (no schedule) or a real time. */
export function scheduleFieldReadable(value: string): boolean {
  return value.trim() === '' || isoFromField(value) !== undefined;
}

/**
 * The "scheduledAt" an edit sends: the stored value when the field was not
 * touched, null when it was cleared, else the field's time.
 */
export function editedScheduledAt(stored: string | null | undefined, touched: boolean, field: string): string | null {
  if (!touched) return stored ?? null;
  return isoFromField(field) ?? null;
}

/** A task's runs, newest first by "createdAt". */
export function newestFirst(runs: readonly AutomationRun[]): AutomationRun[] {
  const time = (run: AutomationRun) => {
    const value = Date.parse(run.createdAt ?? '');
    return Number.isNaN(value) ? -Infinity : value;
  };
  return [...runs].sort((a, b) => time(b) - time(a));
}
