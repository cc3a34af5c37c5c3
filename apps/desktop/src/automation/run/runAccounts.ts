// The accounts a script can be used on: the first 100 the service lists for
// the search (and the script's platform unless it is universal), filtered by
// the script rules.
import { useQuery } from '@tanstack/react-query';

import type { Account } from '../../api/records/accountRecord';
import { accountsApi } from '../../api/service';
import { accountsForScript, UNIVERSAL } from '../library/scriptRules';

export const ACCOUNT_LIMIT = 100;

export function useScriptAccounts(platform: string | undefined, search: string, passPlatform: boolean) {
  return useQuery({
    queryKey: ['automation', 'script-accounts', platform ?? '', search, passPlatform],
    queryFn: async () => {
      const page = await accountsApi.list({
        limit: ACCOUNT_LIMIT,
        ...(search.trim() ? { search: search.trim() } : {}),
        ...(passPlatform && platform && platform !== UNIVERSAL ? { platform } : {}),
      });
      return accountsForScript<Account>(page?.items ?? [], platform ?? UNIVERSAL);
    },
    enabled: platform !== undefined,
    refetchOnWindowFocus: false,
  });
}
