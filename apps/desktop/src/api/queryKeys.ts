// The query-cache keys that several areas read or refresh: the accounts (their
// lists and details) and the groups. A change anywhere refreshes them by these.
import type { Query } from '@tanstack/react-query';

import type { AccountPage } from './records/accountRecord';
import type { AccountListQuery } from './service';

export const ACCOUNTS_KEY = ['accounts'] as const;
export const accountListKey = (query: AccountListQuery) => ['accounts', 'list', query] as const;
export const accountDetailKey = (id: string) => ['accounts', 'detail', id] as const;
export const GROUPS_KEY = ['groups'] as const;

/**
 * A test of the accounts views that show any of `ids`: their details, the
 * list pages holding one of them, and the lists filtered by state (which a
 * change of an account's state moves it into or out of). Lists that hold none
 * of them, the navigation's totals among them, are left alone.
 */
export function showsAnyAccount(ids: ReadonlySet<string>): (query: Query) => boolean {
  return ({ queryKey, state }) => {
    const [root, kind, argument] = queryKey;
    if (root !== ACCOUNTS_KEY[0]) return false;
    if (kind === 'detail') return ids.has(argument as string);
    if (kind !== 'list') return true;
    if ((argument as AccountListQuery | undefined)?.state) return true;
    const page = state.data as AccountPage | undefined;
    return page?.items?.some((account) => ids.has(account.id)) ?? false;
  };
}
