// The audit log's vocabulary: action groups in menu order, each action's
// label, and the labels of target types. The account page's audit tab takes
// its labels from here.

export interface ActionGroup {
  value: string;
  title: string;
  actions: readonly { action: string; label: string }[];
}

const group = (value: string, title: string, actions: [string, string][]): ActionGroup => ({
  value,
  title,
  actions: actions.map(([action, label]) => ({ action, label })),
});

export const ACTION_GROUPS: readonly ActionGroup[] = [
  group('group:content', '内容管理', [
    ['content.create', '创建内容'],
    ['content.update', '编辑内容'],
    ['content.copy', '复制内容'],
    ['content.archive', '归档内容'],
    ['content.restore', '恢复内容'],
  ]),
  group('group:auth', '身份与访问', [
    ['auth.register', '注册'],
    ['auth.login', '登录'],
    ['auth.logout', '退出登录'],
  ]),
  group('group:team', '团队与授权', [
    ['invitation.create', '邀请成员'],
    ['invitation.resend', '重新发送邀请'],
    ['invitation.accept', '接受邀请'],
    ['invitation.revoke', '撤销邀请'],
    ['member.update', '修改成员'],
    ['member.remove', '移除成员'],
    ['member.account_access.replace', '调整账号授权'],
  ]),
  group('group:account', '账号配置', [
    ['account.create', '创建账号'],
    ['account.update', '修改账号'],
    ['account.archive', '归档账号'],
    ['account.restore', '恢复账号'],
  ]),
  group('group:session', '账号会话', [
    ['account.remote.start', '启动云端浏览器'],
    ['account.remote.take_control', '接管云端浏览器'],
    ['account.remote.stop_requested', '请求停止云端浏览器'],
    ['account.session.start', '启动账号会话'],
    ['account.session.end', '结束账号会话'],
    ['account.lease.recovery', '解除异常会话'],
  ]),
  group('group:data', '账号数据', [['account.user_data.commit', '提交账号数据']]),
  group('group:network', '代理配置', [
    ['network_profile.create', '创建代理'],
    ['network_profile.update', '修改代理'],
    ['network_profile.delete', '删除代理'],
  ]),
  group('group:group', '分组', [
    ['group.create', '创建分组'],
    ['group.update', '修改分组'],
    ['group.delete', '删除分组'],
  ]),
];

const LABELS: ReadonlyMap<string, string> = new Map(
  ACTION_GROUPS.flatMap((each) => each.actions.map(({ action, label }) => [action, label] as const)),
);

/** An action's label; an action missing from the table shows as written. */
export function actionLabel(action: string): string {
  return LABELS.get(action) ?? action;
}

/** The actions the account page's audit tab labels: account configuration, local sessions and data. */
export const ACCOUNT_AUDIT_ACTIONS: readonly string[] = ACTION_GROUPS.filter((each) =>
  ['group:account', 'group:session', 'group:data'].includes(each.value),
).flatMap((each) => each.actions.map(({ action }) => action).filter((action) => !action.startsWith('account.remote.')));

const TARGET_TYPES: Readonly<Record<string, string>> = {
  content: '内容',
  account: '账号',
  member: '成员',
  user: '用户',
  invitation: '邀请',
  network_profile: '代理',
  group: '分组',
  organization: '组织',
};

/** A target type's label, or null for a type outside the table (shown as written by the caller). */
export function targetTypeLabel(type: string): string | null {
  return Object.prototype.hasOwnProperty.call(TARGET_TYPES, type) ? TARGET_TYPES[type] : null;
}

/** The actions a filter value stands for: a group's in table order, one action, or none for "". */
export function actionsOfFilter(filter: string): string[] {
  if (!filter) return [];
  const chosen = ACTION_GROUPS.find((each) => each.value === filter);
  return chosen ? chosen.actions.map(({ action }) => action) : [filter];
}

/** The filter button's text. */
export function filterButtonText(filter: string): string {
  if (!filter) return '全部操作';
  return ACTION_GROUPS.find((each) => each.value === filter)?.title ?? actionLabel(filter);
}

export interface GroupMatch {
  group: ActionGroup;
  actions: ActionGroup['actions'];
}

/**
 * The groups the menu shows for a search text: a group whose title contains
 * the text with all its actions, else with those whose "{label} {action}"
 * contains it (any case); groups without matches are left out.
 */
export function matchGroups(search: string): GroupMatch[] {
  const wanted = search.trim().toLowerCase();
  return ACTION_GROUPS.flatMap((each) => {
    if (!wanted || each.title.toLowerCase().includes(wanted)) return [{ group: each, actions: each.actions }];
    const actions = each.actions.filter(({ action, label }) => `${label} ${action}`.toLowerCase().includes(wanted));
    return actions.length > 0 ? [{ group: each, actions }] : [];
  });
}

/**
 * The top of a group's side panel: level with the group's row, moved up to
 * stay inside the window (8 px margin at the bottom), never above the menu
 * panel's top. Its height is taken as 14 + 34 per action, at most 300.
 */
export function sidePanelTop(rowTop: number, panelTop: number, actionCount: number, windowHeight: number): number {
  const height = Math.min(14 + 34 * actionCount, 300);
  return Math.max(panelTop, Math.min(rowTop, windowHeight - 8 - height));
}
