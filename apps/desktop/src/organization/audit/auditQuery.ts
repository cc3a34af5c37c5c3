// The query of the audit event list, built from the page's filters.
import { actionsOfFilter } from './auditActions';

export const PAGE_SIZE = 30;
export const INVERTED_RANGE = '结束日期不能早于开始日期';

export interface AuditFilters {
  /** "", a group value or an action. */
  action: string;
  actorId: string;
  /** Local calendar dates "YYYY-MM-DD", or "". */
  startDate: string;
  endDate: string;
}

export const NO_FILTERS: AuditFilters = { action: '', actorId: '', startDate: '', endDate: '' };

/** Local midnight of a calendar date, `days` later, as an ISO 8601 UTC time. */
function localMidnight(date: string, days = 0): string {
  const [year, month, day] = date.split('-').map(Number);
  return new Date(year, month - 1, day + days).toISOString();
}

/**
 * "limit", "cursor" (past the first page), one "action" per action of the
 * filter, "actorId", "from" (start date's local midnight) and "to" (local
 * midnight after the end date); empty ones left out. An end date before the
 * start date gives the error instead.
 */
export function auditQuery(filters: AuditFilters, cursor: string): { query: string } | { error: string } {
  if (filters.startDate && filters.endDate && filters.startDate > filters.endDate) return { error: INVERTED_RANGE };
  const params = new URLSearchParams({ limit: String(PAGE_SIZE) });
  if (cursor) params.append('cursor', cursor);
  for (const action of actionsOfFilter(filters.action)) params.append('action', action);
  if (filters.actorId) params.append('actorId', filters.actorId);
  if (filters.startDate) params.append('from', localMidnight(filters.startDate));
  if (filters.endDate) params.append('to', localMidnight(filters.endDate, 1));
  return { query: params.toString() };
}

export function hasFilters(filters: AuditFilters): boolean {
  return Boolean(filters.action || filters.actorId || filters.startDate || filters.endDate);
}
