// The account list's primary row action and its button label.
import type { Account } from '../api/records/accountRecord';

export type RowActionKind = 'local-start' | 'local-stop' | 'remote' | null;

export interface RowActionContext {
  desktop: boolean;
  /** The operate permission. */
  operate: boolean;
  /** A start or stop of this account runs. */
  pending: boolean;
  /** This device holds a stored lease of the account that its browser may still use. */
  storedLease: boolean;
}

export interface RowAction {
  kind: RowActionKind;
  label: string;
  disabled: boolean;
}

type ActionAccount = Pick<Account, 'state' | 'accessRole' | 'occupiedBy'>;

function actionKind(account: ActionAccount, context: RowActionContext): RowActionKind {
  if (!context.operate || account.accessRole === 'viewer') return null;
  if (account.state === 'available') return context.desktop ? 'local-start' : 'remote';
  if (account.state !== 'in_use') return null;
  const occupant = account.occupiedBy?.type;
  if (occupant === 'remote_agent') return 'remote';
  if (context.desktop && context.storedLease && occupant !== 'cloud_agent') return 'local-stop';
  return null;
}

function actionLabel(account: ActionAccount, kind: RowActionKind, context: RowActionContext): string {
  if (context.pending) return '处理中';
  if (account.state === 'in_use') return kind === 'remote' ? '查看画面' : kind === 'local-stop' ? '停止' : '使用中';
  if (account.state === 'recovering') return '待恢复';
  return context.desktop ? '本地启动' : '云端启动';
}

/** The action, its label, and whether the button is disabled (pending or without an action). */
export function rowAction(account: ActionAccount, context: RowActionContext): RowAction {
  const kind = actionKind(account, context);
  return { kind, label: actionLabel(account, kind, context), disabled: context.pending || kind === null };
}
