// The signed-in workspace as pages see it, in three parts: who is signed in
// and what they may do, the moves between pages, and the state the pages
// share. Apart from its provider (the frame's), so areas need none of the
// frame's modules.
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

/** Who is signed in and what they may do. */
export interface SignedIn {
  principal: Identity;
  permissions: Permissions;
  /** Organisation id and user id joined by ":". */
  scope: string;
  signOut(): void;
  organizationChanged(): void;
}

/** The moves between the workspace's pages. */
export interface Navigation {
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
  /** Opens the automation view of the paused run's account; a failure becomes the status message. */
  openPausedAutomation(): void;
}

/** What the pages and the frame share while pages come and go. */
export interface PageState {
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
  /** The task whose scheduled run this computer carries out now, or null. */
  scheduledRunTaskId: string | null;
  /** A paused run was resumed: the paused run and the status message are cleared. */
  resumeAutomation(): void;
}

export const SignedInContext = createContext<SignedIn | null>(null);
export const NavigationContext = createContext<Navigation | null>(null);
export const PageStateContext = createContext<PageState | null>(null);

function required<T>(value: T | null, name: string): T {
  if (!value) throw new Error(`${name} outside WorkspaceProvider`);
  return value;
}

export const useSignedIn = (): SignedIn => required(useContext(SignedInContext), 'useSignedIn');
export const useNavigation = (): Navigation => required(useContext(NavigationContext), 'useNavigation');
export const usePageState = (): PageState => required(useContext(PageStateContext), 'usePageState');
