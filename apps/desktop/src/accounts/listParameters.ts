// The list query of the account list's filters, group and page.
import type { AccountListQuery } from '../api/service';
import { PAGE_SIZE } from '../ui/pagingStack';

export interface ListFilters {
  archived: boolean;
  /** Trimmed. */
  search: string;
  platform: string;
  environmentOs: string;
  connectionMode: string;
  state: string;
}

export const NO_FILTERS: Omit<ListFilters, 'archived' | 'search'> = {
  platform: '',
  environmentOs: '',
  connectionMode: '',
  state: '',
};

/**
 * The parameters of one page: each filter only when set, the selected group
 * (with its sub-groups, the service's default, so includeDescendants is
 * never sent) or "ungrouped".
 */
export function listParameters(filters: ListFilters, group: string | null, cursor: string): AccountListQuery {
  const query: AccountListQuery = { limit: PAGE_SIZE };
  if (filters.archived) query.archived = true;
  if (cursor) query.cursor = cursor;
  if (filters.search) query.search = filters.search;
  if (filters.platform) query.platform = filters.platform;
  if (filters.environmentOs) query.environmentOs = filters.environmentOs;
  if (filters.connectionMode) query.connectionMode = filters.connectionMode;
  if (filters.state) query.state = filters.state;
  if (group === 'ungrouped') query.ungrouped = true;
  else if (group) query.groupId = group;
  return query;
}

/** What resets the paging: everything but the cursor. */
export function filtersKey(filters: ListFilters, group: string | null): string {
  return JSON.stringify([filters, group]);
}
