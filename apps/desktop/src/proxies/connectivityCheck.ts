// The connectivity check of a proxy: can this device reach the internet through it?
// The shell opens a gateway to the proxy, probes through it and drops it.
import { invoke, isDesktop } from '../foundation/desktop';
import { proxyHealthMarks, type HealthMarks } from './healthMarks';
import { proxyConnection, type ProxyRecord } from '../api/records/proxyRecord';

export const PROXY_CHECK_DESKTOP_ONLY = '请在 Ostrelin 桌面客户端中检测本机代理连接';
export const PROXY_CHECK_FAILED = '本机无法通过代理建立连接，请检查代理服务、地址、端口和认证信息';

/**
 * Marks the proxy "healthy" when the shell got through it; any failure marks
 * it "unhealthy" and fails with the fixed text (the shell's own text, which
 * may name the proxy's address, is not shown).
 */
export async function checkProxyFromDevice(proxy: ProxyRecord, marks: HealthMarks = proxyHealthMarks): Promise<void> {
  if (!isDesktop()) throw new Error(PROXY_CHECK_DESKTOP_ONLY);
  try {
    await invoke('test_local_proxy', { connection: proxyConnection(proxy) });
  } catch {
    marks.set(proxy, 'unhealthy');
    throw new Error(PROXY_CHECK_FAILED);
  }
  marks.set(proxy, 'healthy');
}
