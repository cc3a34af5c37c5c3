// The inline network binding of a list row: the selector's options, what a
// choice sends, when it may be changed, and the tooltip's lines. The proxies
// are read through ProxyChoices, made once per proxy list for every row.
import type { HealthStatus, ProxyView } from '../proxies';
import type { Account } from '../api/records/accountRecord';

export const HEALTH_LABELS: Record<HealthStatus, string> = { healthy: '可用', unhealthy: '不可用', unknown: '未检测' };

export const DIRECT_VALUE = 'direct';
const MISSING_VALUE = 'missing-proxy';
const NONE_VALUE = 'no-proxies';

export interface BindingOption {
  value: string;
  label: string;
  description?: string;
  group?: string;
  disabled?: boolean;
}

export const proxyAddress = (proxy: Pick<ProxyView, 'host' | 'port'>) => `${proxy.host}:${proxy.port}`;

/** "HTTP · 可用": the type in upper case and this device's health label. */
export const proxyDescription = (proxy: ProxyView) => `${proxy.type.toUpperCase()} · ${HEALTH_LABELS[proxy.healthStatus]}`;

type Binding = Pick<Account, 'connectionMode' | 'networkProfileId'>;

/** The organisation's proxies (undefined until listed) as every row reads them. */
export interface ProxyChoices {
  proxies: readonly ProxyView[] | undefined;
  byId: ReadonlyMap<string, ProxyView>;
  /** "直连", then every proxy with its health, the unhealthy ones disabled. */
  options: readonly BindingOption[];
}

export function proxyChoices(proxies: readonly ProxyView[] | undefined): ProxyChoices {
  const options: BindingOption[] = [{ value: DIRECT_VALUE, label: '直连', description: '使用运行设备的网络' }];
  for (const proxy of proxies ?? []) {
    options.push({
      value: proxy.id,
      label: proxyAddress(proxy),
      description: proxyDescription(proxy),
      group: '代理',
      disabled: proxy.healthStatus === 'unhealthy',
    });
  }
  return { proxies, byId: new Map((proxies ?? []).map((proxy) => [proxy.id, proxy])), options };
}

/** The proxy the account is bound to, when listed. */
export const boundProxy = (account: Binding, choices: ProxyChoices): ProxyView | undefined =>
  account.connectionMode === 'proxy' && account.networkProfileId ? choices.byId.get(account.networkProfileId) : undefined;

/** The selector's value for the account's binding. */
export function bindingValue(account: Binding, choices: ProxyChoices): string {
  if (account.connectionMode !== 'proxy') return DIRECT_VALUE;
  return boundProxy(account, choices)?.id ?? MISSING_VALUE;
}

/**
 * The selector's options for a binding's value: those of the proxy list
 * (the same list for every row), and a disabled "代理不可用" for a bound proxy
 * that is missing, or a line saying why there is no proxy.
 */
export function bindingOptions(value: string, choices: ProxyChoices, listFailed: boolean): readonly BindingOption[] {
  const extra: BindingOption[] = [];
  if (value === MISSING_VALUE) extra.push({ value: MISSING_VALUE, label: '代理不可用', disabled: true });
  if (!choices.proxies || choices.proxies.length === 0) {
    extra.push({ value: NONE_VALUE, label: listFailed ? '代理列表加载失败' : '暂无代理，请先添加代理', disabled: true });
  }
  return extra.length === 0 ? choices.options : [...choices.options, ...extra];
}

/** The update a choice sends. */
export function bindingUpdate(value: string): { connectionMode: 'direct' | 'proxy'; networkProfileId: string | null } {
  return value === DIRECT_VALUE
    ? { connectionMode: 'direct', networkProfileId: null }
    : { connectionMode: 'proxy', networkProfileId: value };
}

/** The binding may change only while the account is available or has a proxy error. */
export const bindingEditable = (account: Pick<Account, 'state'>) => account.state === 'available' || account.state === 'proxy_error';

/** The tooltip: a heading line, then lines of which those holding "：" are a term and its value. */
export function bindingTooltip(account: Account, choices: ProxyChoices, manager: boolean): string[] {
  const lines: string[] = [];
  if (account.connectionMode !== 'proxy') {
    lines.push('直连：使用运行设备的网络');
    const config = account.fingerprintConfig ?? {};
    const geo = config.geolocation;
    if (geo?.source === 'ip_snapshot') {
      lines.push(`出口 IP：${geo.ip ?? ''}`);
      lines.push(`地区：${[geo.country, geo.city].filter(Boolean).join(' · ')}`);
      lines.push(`时区：${config.timezone?.id ?? ''}`);
      lines.push(`语言：${(config.locale?.languages ?? []).join('、')}`);
    } else {
      lines.push('暂无 IP 信息');
    }
  } else {
    const proxy = boundProxy(account, choices);
    if (!proxy) lines.push('绑定的代理不存在或无权访问');
    else {
      lines.push(`${proxy.type.toUpperCase()} 代理：${proxyAddress(proxy)}`);
      lines.push(`认证：${proxy.authType === 'username_password' ? '用户名和密码' : '无需认证'}`);
      lines.push(`检测状态：${HEALTH_LABELS[proxy.healthStatus]}`);
      if (proxy.expectedExit?.country) lines.push(`预期出口：${proxy.expectedExit.country}`);
    }
  }
  if (manager) {
    if (account.state === 'in_use') lines.push('账号使用中，停止后可修改连接方式');
    else if (account.state === 'recovering') lines.push('账号待恢复，完成恢复后可修改连接方式');
    else lines.push('点击切换直连或选择代理');
  }
  return lines;
}
