// A proxy as the service lists it under "/network-profiles", and the
// connection record the shell's commands take for it.
import { id, listOf, number, oneOf, record, text, textOrNull } from '../read';
import type { ConnectionConfig } from '../../foundation/shellRecords';

export type ProxyType = 'http' | 'https' | 'socks5';
export type ProxyAuthType = 'none' | 'username_password';
export type HealthStatus = 'healthy' | 'unhealthy' | 'unknown';

export interface ProxyRecord {
  id: string;
  /** Changes with every edit. */
  revision: number;
  type: ProxyType;
  host: string;
  port: number;
  authType: ProxyAuthType;
  username?: string | null;
  password?: string | null;
  expectedExit: { country: string } | null;
  accountCount: number;
  updatedAt: string;
}

/** A proxy as the front end shows it: with this device's health mark. */
export interface ProxyView extends ProxyRecord {
  healthStatus: HealthStatus;
}

/** The body of a create or update. */
export interface ProxyBody {
  type: ProxyType;
  host: string;
  port: number;
  expectedExit: { country: string } | null;
  authType: ProxyAuthType;
  username: string;
  password: string;
}

/** The record the shell's commands go out through for `proxy`; credentials only with authentication. */
export function proxyConnection(proxy: ProxyRecord): Extract<ConnectionConfig, { mode: 'proxy' }> {
  const withCredentials = proxy.authType === 'username_password';
  return {
    mode: 'proxy',
    profile_id: proxy.id,
    revision: proxy.revision,
    proxy_type: proxy.type,
    host: proxy.host,
    port: proxy.port,
    username: withCredentials ? (proxy.username ?? null) : null,
    password: withCredentials ? (proxy.password ?? null) : null,
  };
}

/** What the page's search matches: host + ":" + port + " " + type, lower-cased. */
export function proxySearchText(proxy: ProxyRecord): string {
  return `${proxy.host}:${proxy.port} ${proxy.type}`.toLowerCase();
}

/** The proxies whose search text contains the trimmed, lower-cased query. */
export function filterProxies<P extends ProxyRecord>(proxies: readonly P[], query: string): P[] {
  const wanted = query.trim().toLowerCase();
  return wanted ? proxies.filter((proxy) => proxySearchText(proxy).includes(wanted)) : [...proxies];
}

// ---- reading the service's answers ----------------------------------------------

/**
 * A proxy with the defaults of the shell's connection record: revision 1, an
 * empty type and host, port 0, no credentials; no authentication, no
 * expected exit, no bound accounts.
 */
const proxySchema = record({
  id: id(),
  revision: number(1),
  type: text(),
  host: text(),
  port: number(0),
  authType: oneOf(['none', 'username_password'], 'none'),
  username: textOrNull(),
  password: textOrNull(),
  expectedExit: record({ country: text() }).nullable().catch(null),
  accountCount: number(0),
  updatedAt: text(),
});

/** The proxies of a {"items": [...]} answer. */
export const readProxyList = (answer: unknown): { items: ProxyRecord[] } =>
  record({ items: listOf(proxySchema) })
    .catch({ items: [] })
    .parse(answer) as { items: ProxyRecord[] };
