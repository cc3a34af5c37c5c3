// The workbench account list's filters: search over name and platform, the
// group (with its descendants) and the running state.
import { flattenGroups, findGroup, UNGROUPED, type Group } from '../../groups';
import type { Account } from '../../api/records/accountRecord';
import { hasLiveSession, isWaiting, type RemoteEntry } from './remoteRecords';
import type { StatusFilter } from './workbenchView';

/** Busy, waiting, a live session, or the account in use. */
export function isRunning(account: Account, entry: RemoteEntry | undefined): boolean {
  if (entry && (entry.busy || (entry.startRequest && isWaiting(entry.startRequest)) || hasLiveSession(entry))) return true;
  return account.state === 'in_use';
}

export function matchesSearch(account: Pick<Account, 'displayName' | 'platform'>, search: string): boolean {
  const wanted = search.trim().toLowerCase();
  return wanted === '' || `${account.displayName} ${account.platform}`.toLowerCase().includes(wanted);
}

/** A test of an account's group: every group for "", none for "ungrouped", else the group and those below it. */
export function groupMatcher(tree: readonly Group[], group: string): (account: Pick<Account, 'groupId'>) => boolean {
  if (group === '') return () => true;
  if (group === UNGROUPED) return (account) => account.groupId === null || account.groupId === undefined;
  const found = findGroup(tree, group);
  const ids = new Set(found ? flattenGroups([found]).map((each) => each.group.id) : [group]);
  return (account) => account.groupId !== null && account.groupId !== undefined && ids.has(account.groupId);
}

export interface FilteredAccounts {
  listed: Account[];
  counts: Record<StatusFilter, number>;
}

/** The accounts the list shows, and the status filter's counts over the search and group matches. */
export function filterAccounts(
  accounts: readonly Account[],
  entries: ReadonlyMap<string, RemoteEntry>,
  filters: { search: string; group: string; status: StatusFilter },
  tree: readonly Group[],
): FilteredAccounts {
  const inGroup = groupMatcher(tree, filters.group);
  const matching = accounts.filter((account) => matchesSearch(account, filters.search) && inGroup(account));
  const running = new Set(matching.filter((account) => isRunning(account, entries.get(account.id))));
  const counts = { all: matching.length, running: running.size, idle: matching.length - running.size };
  const listed =
    filters.status === 'all' ? matching : matching.filter((account) => running.has(account) === (filters.status === 'running'));
  return { listed, counts };
}
