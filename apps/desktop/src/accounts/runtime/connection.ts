// The connection an account browser goes out through, as the shell takes it.
import type { ConnectionConfig } from '../../foundation/shellRecords';
import type { ProxyRecord } from '../../proxies';
import type { StartAccount } from './startInput';

export const PROXY_NOT_BOUND = '账号尚未绑定代理';

/**
 * Direct, or the bound proxy's record with the credentials only when the
 * proxy uses them. The password goes to the shell alone: nothing here logs or
 * shows it.
 */
export function accountConnection(account: StartAccount, proxy: Partial<ProxyRecord> | undefined): ConnectionConfig {
  if (account.connectionMode !== 'proxy') return { mode: 'direct' };
  if (!account.networkProfileId) throw new Error(PROXY_NOT_BOUND);
  const withCredentials = proxy?.authType === 'username_password';
  return {
    mode: 'proxy',
    profile_id: account.networkProfileId,
    revision: proxy?.revision ?? 1,
    proxy_type: proxy?.type ?? ('' as 'http'),
    host: proxy?.host ?? '',
    port: proxy?.port ?? 0,
    username: withCredentials ? (proxy?.username ?? null) : null,
    password: withCredentials ? (proxy?.password ?? null) : null,
  };
}
