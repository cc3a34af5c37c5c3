// The accounts a script can be used on: the first 100 the service lists for
// the search (and the script's platform unless it is universal), filtered by
// the script rules, and whether the service had more than it gave.
import { keepPreviousData, useQuery } from '@tanstack/react-query';

import type { Account } from '../../api/records/accountRecord';
import { accountsApi } from '../../api/service';
import { accountsForScript, UNIVERSAL } from '../library/scriptRules';

export const ACCOUNT_LIMIT = 100;
/** The account search goes to the service this long after the last keystroke. */
export const ACCOUNT_SEARCH_DELAY_MS = 250;

export interface ScriptAccounts {
  accounts: Account[];
  /** The service found more than ACCOUNT_LIMIT: the list is cut. */
  cut: boolean;
}

export function useScriptAccounts(platform: string | undefined, search: string, passPlatform: boolean) {
  return useQuery({
    queryKey: ['automation', 'script-accounts', platform ?? '', search, passPlatform],
    queryFn: async (): Promise<ScriptAccounts> => {
      const page = await accountsApi.list({
        limit: ACCOUNT_LIMIT,
        ...(search.trim() ? { search: search.trim() } : {}),
        ...(passPlatform && platform && platform !== UNIVERSAL ? { platform } : {}),
      });
      const listed = page?.items ?? [];
      return {
        accounts: accountsForScript<Account>(listed, platform ?? UNIVERSAL),
        cut: (page?.total ?? listed.length) > ACCOUNT_LIMIT,
      };
    },
    enabled: platform !== undefined,
    refetchOnWindowFocus: false,
    // While the next search loads, the chooser keeps the last one's accounts.
    placeholderData: keepPreviousData,
  });
}

/** A paused run's account when the listed accounts lack it (it lies beyond the first 100): read by itself. */
export function useUnlistedAccount(accountId: string | undefined, listed: ScriptAccounts | undefined) {
  return useQuery({
    queryKey: ['automation', 'run-account', accountId ?? ''],
    queryFn: () => accountsApi.get(accountId as string),
    enabled: accountId !== undefined && listed !== undefined && !listed.accounts.some((account) => account.id === accountId),
    refetchOnWindowFocus: false,
    retry: false,
  });
}
