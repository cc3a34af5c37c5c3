// The query-cache keys that several areas read or refresh: the accounts (their
// lists and details) and the groups. A change anywhere refreshes them by these.
import type { AccountListQuery } from './service';

export const ACCOUNTS_KEY = ['accounts'] as const;
export const accountListKey = (query: AccountListQuery) => ['accounts', 'list', query] as const;
export const accountDetailKey = (id: string) => ['accounts', 'detail', id] as const;
export const GROUPS_KEY = ['groups'] as const;
