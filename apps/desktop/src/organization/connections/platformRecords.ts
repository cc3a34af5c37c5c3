// Platform connections as the service sends them, the texts the pages show for
// them, and the rules that decide which controls a connection offers.
import { detailTime } from '../../foundation/dateText';

import type { AuthorizationSession, PlatformConnection, PlatformProvider } from '../../api/records/platformConnectionRecord';

export type {
  AssetCapability,
  AuthorizationSession,
  ConnectionEvent,
  ConnectionPage,
  ConnectionStatus,
  PlatformAsset,
  PlatformConnection,
  PlatformProvider,
} from '../../api/records/platformConnectionRecord';

/** The fields a create or change sends (a change adds "expectedRevision"). */
export interface ConnectionFields {
  providerKey: string;
  name: string;
  remark: string;
  browserAccountId: string | null;
}

export const CONNECTIONS_PAGE_SIZE = 24;
export const SESSION_POLL_MS = 2000;
export const ACCOUNT_SEARCH_DELAY_MS = 250;
export const ACCOUNT_CHOICE_LIMIT = 100;
export const NAME_LIMIT = 100;
export const REMARK_LIMIT = 1000;

const STATUS_LABELS: Record<string, string> = {
  pending_authorization: '待授权',
  connected: '已连接',
  needs_reauthorization: '需重新授权',
  disconnected: '已断开',
};

const CAPABILITY_LABELS: Record<string, string> = {
  'identity.read': '账号信息',
  'publish.video': '视频发布',
  'publish.image': '图文发布',
  'analytics.read': '内容统计',
  'comments.reply': '评论回复',
  'messages.reply': '私信回复',
};

const SCOPE_LABELS: Record<string, string> = {
  'user.info.basic': '读取账号基础信息',
  'user.info.profile': '读取账号资料',
  'user.info.stats': '读取账号统计',
  'video.list': '读取已发布内容',
  'video.upload': '上传内容到 TikTok',
  'video.publish': '直接发布内容',
};

const EVENT_LABELS: Record<string, string> = {
  'connection.created': '创建连接',
  'connection.updated': '修改连接设置',
  'authorization.started': '发起授权',
  'authorization.completed': '完成授权',
  'assets.synced': '同步资产',
  'connection.disconnected': '断开连接',
};

const labelOf = (table: Record<string, string>, key: string) => (Object.prototype.hasOwnProperty.call(table, key) ? table[key] : key);

/** Labels; a value outside the tables shows as written. */
export const statusLabel = (status: string) => labelOf(STATUS_LABELS, status);
export const capabilityLabel = (key: string) => labelOf(CAPABILITY_LABELS, key);
export const scopeLabel = (scope: string) => labelOf(SCOPE_LABELS, scope);
export const eventLabel = (action: string) => labelOf(EVENT_LABELS, action);

/** A time in the "zh-CN" locale; no time reads "尚未同步". */
export function syncTimeText(time: string | null | undefined): string {
  if (!time) return '尚未同步';
  return eventTimeText(time);
}

export function eventTimeText(time: string): string {
  return detailTime(time);
}

export function providerOf(providers: readonly PlatformProvider[] | undefined, key: string): PlatformProvider | null {
  return providers?.find((provider) => provider.key === key) ?? null;
}

/** The provider's scopes the connection was not granted, in the provider's order; none unless connected. */
export function missingScopes(provider: PlatformProvider | null, connection: PlatformConnection): string[] {
  if (!provider || connection.status !== 'connected') return [];
  const granted = new Set(connection.scopes ?? []);
  return provider.scopes.filter((scope) => !granted.has(scope));
}

/** The notice about scopes still missing, or null when none is. */
export function missingScopesNotice(missing: readonly string[], manager: boolean): string | null {
  if (missing.length === 0) return null;
  const ending = manager ? '请点击重新授权，补充内容运营所需权限。' : '请联系管理员补充授权。';
  return `尚未获得：${missing.map(scopeLabel).join('、')}。${ending}`;
}

export function authorizeLabel(status: string): '连接平台' | '重新授权' {
  return status === 'pending_authorization' || status === 'disconnected' ? '连接平台' : '重新授权';
}

/** Only an authorized identity can be disconnected, and only once. */
export const mayDisconnect = (connection: PlatformConnection) =>
  Boolean(connection.externalSubjectId) && connection.status !== 'disconnected';

/** Only a connection that never obtained an identity may be deleted. */
export const mayDelete = (connection: PlatformConnection) =>
  !connection.externalSubjectId && (connection.status === 'pending_authorization' || connection.status === 'disconnected');

/** The session still waits for the platform while "pending" or "processing". */
export const sessionWaiting = (status: string | undefined) => status === 'pending' || status === 'processing';

/** What an ended session leaves to read. */
export function sessionEndText(session: AuthorizationSession): string {
  if (session.status === 'succeeded') return '授权已完成，可查看账号信息。';
  return session.error || '授权已取消或过期，请重新发起。';
}

/** The creation or authorization error, shown while no session is. */
export const retryHint = (error: string) => `${error}，请点击连接平台重试。`;

export interface AccountOption {
  value: string;
  label: string;
}

export interface AccountChoice {
  id: string;
  displayName: string;
  platform: string;
}

/**
 * The browser-account choices: `none` first (value ""), then the found
 * accounts as "{displayName} · {platform}", and a preselected account that is
 * not among them with its name, else "当前绑定账号".
 */
export function accountOptions(
  none: string,
  found: readonly AccountChoice[],
  preselected: { id: string | null; name?: string | null },
): AccountOption[] {
  const options: AccountOption[] = [{ value: '', label: none }];
  if (preselected.id && !found.some((account) => account.id === preselected.id)) {
    options.push({ value: preselected.id, label: preselected.name || '当前绑定账号' });
  }
  for (const account of found) options.push({ value: account.id, label: `${account.displayName} · ${account.platform}` });
  return options;
}
