// What the account editor's summary shows beside the form: the language, time
// zone and position of the fingerprint ("待检测" while a new account's exit IP
// is unknown), and the notes on the chosen data and fingerprint modes.
import type { Account, FingerprintConfig } from '../../api/records/accountRecord';

export interface SummarySource {
  account: Account | null;
  config: FingerprintConfig;
  /** A new account whose exit IP is not known yet. */
  pending: boolean;
  userDataMode: Account['userDataMode'];
  fingerprintMode: Account['fingerprintMode'];
}

function summaryPosition(config: FingerprintConfig, account: Account | null): string {
  const geo = config.geolocation;
  if (geo?.source === 'ip_snapshot') return [geo.country, geo.city].filter(Boolean).join(' · ');
  if (!account) return '待检测';
  return account.connectionMode === 'proxy' ? '已禁用' : '由浏览器请求授权';
}

export function editorSummary({ account, config, pending, userDataMode, fingerprintMode }: SummarySource) {
  return {
    locale: pending ? '待检测' : (config.locale?.primary ?? ''),
    timezone: pending ? '待检测' : (config.timezone?.id ?? ''),
    position: summaryPosition(config, account),
    helpTexts: [
      userDataMode === 'persistent'
        ? '保留 Cookie、登录状态和网站本地数据，下次启动继续使用。'
        : '每次从空白环境启动，关闭后清理 Cookie、网站本地数据和缓存；下载文件保留。',
      ...(fingerprintMode === 'per_session'
        ? [
            '每次变化的是 Canvas、Audio 和 WebGL 等噪声指纹，OS、语言和时区沿用下方配置。',
            ...(userDataMode === 'persistent' ? ['保留的 Cookie 和登录状态仍可关联原有身份。'] : []),
          ]
        : []),
      ...(account?.userDataMode === 'persistent' && userDataMode === 'ephemeral'
        ? ['已有的持久数据会保留，但临时模式不会加载；重新开启保存后将恢复使用。']
        : []),
    ],
  };
}
