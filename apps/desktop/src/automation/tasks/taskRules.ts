// The account automation tab's rules: which scripts suit an account, what a
// task's version and schedule read, which version a fixed policy holds, and
// how the scheduled time goes between the time field and the service.
import type { AutomationRun, AutomationScript, AutomationScriptVersion, AutomationTask } from '../api/records';
import type { AutomationGraph } from '../graph/graphTypes';
import { fullDateTime } from '../runs/formats';
import { UNIVERSAL } from '../scripts/scriptRules';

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

/** An ISO time as the local date-and-time field shows it, to the minute; "" when missing or invalid. */
export function localFieldValue(iso: string | null | undefined): string {
  if (!iso) return '';
  const time = new Date(iso);
  if (Number.isNaN(time.getTime())) return '';
  return `${time.getFullYear()}-${twoDigits(time.getMonth() + 1)}-${twoDigits(time.getDate())}T${twoDigits(
    time.getHours(),
  )}:${twoDigits(time.getMinutes())}`;
}

/** The field's local time as ISO-8601, or undefined when the field is empty or unreadable. */
export function isoFromField(value: string): string | undefined {
  if (!value) return undefined;
  const time = new Date(value);
  return Number.isNaN(time.getTime()) ? undefined : time.toISOString();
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
