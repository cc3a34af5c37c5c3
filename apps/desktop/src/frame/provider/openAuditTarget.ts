// Opening the object an audit event concerns, by its type.

import type { AuditTarget } from '../../workspace/workspaceContext';

/** The workspace's moves that opening a target uses. */
export interface AuditTargetMoves {
  readAccount(id: string): Promise<{ id: string; groupId?: string | null }>;
  openContent(id: string): void;
  openAccountDetail(account: { id: string; groupId?: string | null }): void;
  /** The account list afresh, searched for `text`, archived accounts shown or not. */
  searchAccounts(text: string, archived: boolean): void;
  /** A group's account list afresh, without search or archived view. */
  openGroup(id: string): void;
  searchProxies(text: string): void;
  searchMembers(text: string): void;
}

/** The part of a proxy's name after "://", or the whole name without one. */
export function proxySearchText(name: string): string {
  const at = name.indexOf('://');
  return at === -1 ? name : name.slice(at + 3);
}

export async function openAuditTarget(target: AuditTarget, moves: AuditTargetMoves): Promise<void> {
  const name = target.name ?? '';
  switch (target.type) {
    case 'content':
      return moves.openContent(target.id);
    case 'account': {
      let account;
      try {
        account = await moves.readAccount(target.id);
      } catch {
        return moves.searchAccounts(target.id, target.archived === true);
      }
      return moves.openAccountDetail(account);
    }
    case 'group':
      return moves.openGroup(target.id);
    case 'network_profile':
      return moves.searchProxies(proxySearchText(name));
    case 'member':
    case 'user':
    case 'invitation':
      return moves.searchMembers(name);
    default:
      return undefined;
  }
}
