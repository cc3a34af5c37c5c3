// The new account's exit-IP lookup: once for each combination of the
// editor's id, the connection mode and the proxy; a result stays for that
// combination and is never fetched again by itself, a failure is not retried.
import { useQuery } from '@tanstack/react-query';

import { checkDirectExitIp, checkExitIpThrough, proxyConnection, type ExitIpResult, type ProxyView } from '../../proxies';
import type { ConnectionMode } from '../../api/records/accountRecord';
import { errorMessage } from '../../foundation/errorMessage';

export type LookupStatus = 'idle' | 'running' | 'failed' | 'done';

export interface EditorExitIp {
  status: LookupStatus;
  result: ExitIpResult | null;
  error: string | null;
  rerun(): void;
}

export function useEditorExitIp(editorId: string, enabled: boolean, mode: ConnectionMode, proxy: ProxyView | null): EditorExitIp {
  const runs = enabled && (mode === 'direct' || proxy !== null);
  const lookup = useQuery({
    queryKey: ['account-editor', 'exit-ip', editorId, mode, mode === 'proxy' ? (proxy?.id ?? '') : ''],
    queryFn: () => (mode === 'proxy' && proxy ? checkExitIpThrough(proxyConnection(proxy)) : checkDirectExitIp()),
    enabled: runs,
    staleTime: Infinity,
    gcTime: Infinity,
    retry: false,
    refetchOnMount: false,
    refetchOnReconnect: false,
  });
  const status: LookupStatus = !runs ? 'idle' : lookup.isFetching ? 'running' : lookup.isError ? 'failed' : lookup.data ? 'done' : 'idle';
  return {
    status,
    result: runs ? (lookup.data ?? null) : null,
    error: lookup.isError ? errorMessage(lookup.error) : null,
    rerun: () => void lookup.refetch(),
  };
}

/** The status line under the fingerprint summary. */
export function lookupStatusText(mode: ConnectionMode, hasProxy: boolean, lookup: EditorExitIp): string {
  const label = mode === 'proxy' ? '代理出口 IP' : '当前 IP';
  if (mode === 'proxy' && !hasProxy) return '选择代理后将检测代理出口 IP';
  if (lookup.status === 'running') return `正在检测${label}…`;
  if (lookup.status === 'failed') return lookup.error ?? '';
  if (lookup.status === 'done' && lookup.result) return `${label}：${lookup.result.ip}，检测结果将在创建时保存`;
  return `等待检测${label}`;
}
