// Which tabs the account detail offers and which one the address opens.
import type { Account } from "../accountRecord";

export type DetailTab = "overview" | "automation" | "audit";

export interface TabRights {
  operate: boolean;
  audit: boolean;
}

export function offeredTabs(account: Pick<Account, "state" | "accessRole">, rights: TabRights): DetailTab[] {
  const tabs: DetailTab[] = ["overview"];
  if (rights.operate && account.state !== "archived" && account.accessRole !== "viewer") tabs.push("automation");
  if (rights.audit) tabs.push("audit");
  return tabs;
}

/** The tab of the address's "tab" value ("runs" is the old name of "automation"), when it is offered. */
export function tabOf(value: string | null, offered: readonly DetailTab[]): DetailTab {
  const wanted = value === "runs" ? "automation" : value;
  return offered.find((tab) => tab !== "overview" && tab === wanted) ?? "overview";
}

export const AUDIT_ACTION_LABELS: Record<string, string> = {
  "account.create": "创建账号",
  "account.update": "修改账号",
  "account.archive": "归档账号",
  "account.restore": "恢复账号",
  "account.session.start": "启动账号会话",
  "account.session.end": "结束账号会话",
  "account.lease.recovery": "解除异常会话",
  "account.user_data.commit": "提交账号数据",
};

export const auditActionLabel = (action: string) => AUDIT_ACTION_LABELS[action] ?? action;
export const auditResultLabel = (result: string) => (result === "success" ? "成功" : result);
