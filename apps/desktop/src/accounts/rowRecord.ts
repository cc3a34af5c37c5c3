// The account record a list row shows. A start pressed on an available
// account that failed after taking its lease undid itself before it told its
// failure; a list read from before then may show the account in use by this
// device all the same (read while the start ran, and the service silent
// since). Such a row shows the account as it was before the press: available
// and free, so its start is offered again. If the service still holds the
// lease, the keeper settles it, and the next list read shows what the service says.
import type { Account } from '../api/records/accountRecord';

/**
 * `readAt`: when the list holding `account` was read; `undoneAt`: when the
 * account's last start that failed after taking a lease told its failure.
 */
export function rowRecord(account: Account, readAt: number, undoneAt: number | undefined): Account {
  if (account.state !== 'in_use' || undoneAt === undefined || readAt > undoneAt) return account;
  // An agent's hold is never this device's lease.
  const occupant = account.occupiedBy?.type;
  if (occupant === 'cloud_agent' || occupant === 'remote_agent') return account;
  return { ...account, state: 'available', occupiedBy: null };
}
