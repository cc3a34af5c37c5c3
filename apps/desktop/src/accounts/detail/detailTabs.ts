// Which tabs the account detail offers and which one the address opens.
import type { Account } from '../../api/records/accountRecord';

export type DetailTab = 'overview' | 'automation' | 'audit';

export interface TabRights {
  operate: boolean;
  audit: boolean;
}

export function offeredTabs(account: Pick<Account, 'state' | 'accessRole'>, rights: TabRights): DetailTab[] {
  const tabs: DetailTab[] = ['overview'];
  if (rights.operate && account.state !== 'archived' && account.accessRole !== 'viewer') tabs.push('automation');
  if (rights.audit) tabs.push('audit');
  return tabs;
}

/** The tab of the address's "tab" value ("runs" is the old name of "automation"), when it is offered. */
export function tabOf(value: string | null, offered: readonly DetailTab[]): DetailTab {
  const wanted = value === 'runs' ? 'automation' : value;
  return offered.find((tab) => tab !== 'overview' && tab === wanted) ?? 'overview';
}
