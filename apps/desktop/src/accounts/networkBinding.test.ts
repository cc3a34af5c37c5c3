import { describe, expect, it } from 'vitest';

import type { ProxyView } from '../proxies';
import { readProxyList } from '../api/records/proxyRecord';
import { anAccount } from '../testing/records';
import { bindingOptions, bindingTooltip, bindingUpdate, bindingValue, proxyChoices } from './networkBinding';

const proxy = (id: string, healthStatus: ProxyView['healthStatus'], fields: Partial<ProxyView> = {}): ProxyView => ({
  id,
  revision: 1,
  type: 'http',
  host: `${id}.example`,
  port: 8080,
  authType: 'none',
  expectedExit: null,
  accountCount: 0,
  updatedAt: '',
  healthStatus,
  ...fields,
});
const proxies = [proxy('p1', 'healthy'), proxy('p2', 'unhealthy'), proxy('p3', 'unknown', { type: 'socks5' })];
const choices = proxyChoices(proxies);
/** The selector's options for the account's binding. */
const optionsOf = (account: Parameters<typeof bindingValue>[0], listed = choices, failed = false) =>
  bindingOptions(bindingValue(account, listed), listed, failed);
const listed = (options: ReturnType<typeof bindingOptions>) =>
  options.map((o) => `${o.label}${o.description ? ` (${o.description})` : ''}${o.disabled ? ' ✗' : ''}`);

describe('bindingOptions', () => {
  it('lists direct, then every proxy with its health, the unhealthy one disabled', () => {
    expect(listed(optionsOf(anAccount()))).toEqual([
      '直连 (使用运行设备的网络)',
      'p1.example:8080 (HTTP · 可用)',
      'p2.example:8080 (HTTP · 不可用) ✗',
      'p3.example:8080 (SOCKS5 · 未检测)',
    ]);
    // Every row bound to a listed proxy, or direct, reads the proxy list's own options.
    for (const row of [anAccount(), anAccount({ connectionMode: 'proxy', networkProfileId: 'p3' })]) {
      expect(optionsOf(row)).toBe(choices.options);
    }
  });

  it('adds a disabled 代理不可用 for a bound proxy that is missing, selected', () => {
    const bound = anAccount({ connectionMode: 'proxy', networkProfileId: 'gone' });
    expect(listed(optionsOf(bound)).at(-1)).toBe('代理不可用 ✗');
    expect(bindingValue(bound, choices)).toBe('missing-proxy');
  });

  it.each([
    [false, '暂无代理，请先添加代理 ✗'],
    [true, '代理列表加载失败 ✗'],
  ])('without proxies (list failed: %s) says so', (failed, line) => {
    expect(listed(optionsOf(anAccount(), proxyChoices(failed ? undefined : []), failed))).toEqual(['直连 (使用运行设备的网络)', line]);
  });

  it.each([
    ['direct', { connectionMode: 'direct', networkProfileId: null }],
    ['p1', { connectionMode: 'proxy', networkProfileId: 'p1' }],
  ])('choosing %s sends %j', (value, body) => {
    expect(bindingUpdate(value)).toEqual(body);
  });

  it('a sparse proxy record from the service is listed without failing', () => {
    const { items } = readProxyList({ items: [{ id: 'p1' }] });
    const options = optionsOf(
      { connectionMode: 'proxy', networkProfileId: 'p1' },
      proxyChoices(items.map((proxy) => ({ ...proxy, healthStatus: 'unknown' as const }))),
    );
    expect(options.find((option) => option.value === 'p1')?.description).toBe(' · 未检测');
  });
});

describe('bindingTooltip', () => {
  it('a direct account with an exit-IP snapshot, seen by a manager', () => {
    const config = {
      locale: { languages: ['ja-JP', 'ja'] },
      timezone: { id: 'Asia/Tokyo' },
      geolocation: { source: 'ip_snapshot', ip: '203.0.113.9', country: 'JP', city: 'Tokyo' },
    };
    expect(bindingTooltip(anAccount({ fingerprintConfig: config }), choices, true)).toEqual([
      '直连：使用运行设备的网络',
      '出口 IP：203.0.113.9',
      '地区：JP · Tokyo',
      '时区：Asia/Tokyo',
      '语言：ja-JP、ja',
      '点击切换直连或选择代理',
    ]);
  });

  it.each([
    [
      'in use, proxied with credentials',
      anAccount({ state: 'in_use', connectionMode: 'proxy', networkProfileId: 'p4' }),
      true,
      ['SOCKS5 代理：p4.example:8080', '认证：用户名和密码', '检测状态：可用', '预期出口：JP', '账号使用中，停止后可修改连接方式'],
    ],
    [
      'recovering, missing proxy',
      anAccount({ state: 'recovering', connectionMode: 'proxy', networkProfileId: 'x' }),
      true,
      ['绑定的代理不存在或无权访问', '账号待恢复，完成恢复后可修改连接方式'],
    ],
    ['direct without snapshot, member', anAccount(), false, ['直连：使用运行设备的网络', '暂无 IP 信息']],
  ])('%s', (_, row, manager, lines) => {
    const withCredentials = proxy('p4', 'healthy', { type: 'socks5', authType: 'username_password', expectedExit: { country: 'JP' } });
    expect(bindingTooltip(row, proxyChoices([...proxies, withCredentials]), manager)).toEqual(lines);
  });
});
