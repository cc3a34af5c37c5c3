// The signed-in workspace as pages see it. Apart from its provider, so the
// route guards need none of the workspace's own modules.
import { createContext, useContext } from 'react';

import type { Identity } from './identity';
import type { ViewName, ViewParams } from './addresses';
import type { Permissions } from './permissions';

/** The object an audit event concerns. */
export interface AuditTarget {
  type: string;
  id: string;
  name?: string | null;
  archived?: boolean;
}

export interface AccountRef {
  id: string;
  groupId?: string | null;
}

/** A global search result handed to the workspace (the groups area's search results fit it). */
export type SearchChoice =
  | { kind: 'account'; item: { id: string; groupId?: string | null } }
  | { kind: 'group'; item: { id: string } }
  | { kind: 'proxy'; item: { host: string; port: number } }
  | { kind: 'member'; item: { email: string } };

export interface AutomationStatus {
  message: string;
  pausedRunId?: string;
}

export interface Workspace {
  principal: Identity;
  permissions: Permissions;
  /** Organisation id and user id joined by ":". */
  scope: string;
  accountTotal: number | undefined;
  ungroupedTotal: number | undefined;
  /** The address's "group": a group id, "ungrouped", or null. */
  selectedGroup: string | null;
  accountSearch: string;
  setAccountSearch(text: string): void;
  proxySearch: string;
  setProxySearch(text: string): void;
  memberSearch: string;
  setMemberSearch(text: string): void;
  showArchived: boolean;
  setShowArchived(value: boolean): void;
  /** Counted up to make the account list start afresh. */
  accountListKey: number;
  restartAccountList(): void;
  profileMenuOpen: boolean;
  setProfileMenuOpen(open: boolean): void;
  automationStatus: AutomationStatus | null;
  /** A paused run was resumed: the paused run and the status message are cleared. */
  resumeAutomation(): void;
  /** Opens the automation view of the paused run's account; a failure becomes the status message. */
  openPausedAutomation(): void;
  navigateTo(view: ViewName, params?: ViewParams): void;
  returnToAccounts(): void;
  openAccountDetail(account: AccountRef): void;
  openAccountEdit(account: AccountRef): void;
  openAccountAutomation(account: AccountRef): void;
  /** Opens the account list for a group (or all accounts with null), afresh and without the archived view. */
  openAccountList(groupId: string | null, options?: { clearSearch?: boolean }): void;
  /** A global search choice: the account's detail, the group's list, the proxies or members page searched for it. */
  openSearchResult(choice: SearchChoice): void;
  /** Opens the object an audit event concerns (a content, an account, a group, a proxy, a member). */
  openAuditTarget(target: AuditTarget): void;
  signOut(): void;
  organizationChanged(): void;
}

export const WorkspaceContext = createContext<Workspace | null>(null);

export function useWorkspace(): Workspace {
  const value = useContext(WorkspaceContext);
  if (!value) throw new Error('useWorkspace outside WorkspaceProvider');
  return value;
}
