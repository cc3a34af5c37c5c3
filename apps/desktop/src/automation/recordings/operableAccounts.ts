// Every account the signed-in user may operate: all pages of the account list
// (100 at a time, by cursor), without archived and view-only ones.
import type { Account } from '../../api/records/accountRecord';
import { accountsApi } from '../../api/service';

const PAGE_SIZE = 100;

export async function listOperableAccounts(): Promise<Account[]> {
  const accounts: Account[] = [];
  const seen = new Set<string>();
  let cursor: string | undefined;
  for (;;) {
    const page = await accountsApi.list({ limit: PAGE_SIZE, ...(cursor ? { cursor } : {}) });
    accounts.push(...(page.items ?? []));
    const next = page.nextCursor;
    // A cursor seen before would page forever.
    if (!next || seen.has(next)) break;
    seen.add(next);
    cursor = next;
  }
  return accounts.filter((account) => account.state !== 'archived' && account.accessRole !== 'viewer');
}
