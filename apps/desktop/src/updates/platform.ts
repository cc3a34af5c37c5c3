// Which builds can look for updates, and what stands in for the desktop's
// information in a plain browser.
import { APP_VERSION, DOWNLOADS_SITE } from '../foundation/config';
import type { DesktopInfo } from '../foundation/shellRecords';

/** The platform the plain-browser fallback names: the build this project ships. */
export const WEB_FALLBACK_PLATFORM = 'linux-x64';

const SUPPORTED_PLATFORMS: ReadonlySet<string> = new Set(['mac-arm64', 'mac-x64', 'windows-x64', 'linux-x64']);

// This build also ships for Linux, so the refusal names it with the others.
export const UNSUPPORTED_MESSAGE = '请在 macOS、Windows x64 或 Linux x64 桌面客户端中检查更新';

export function isSupportedPlatform(platform: string): boolean {
  return SUPPORTED_PLATFORMS.has(platform);
}

/** The information a plain browser uses in place of the shell's. */
export const WEB_DESKTOP_INFO: DesktopInfo = {
  version: APP_VERSION,
  platform: WEB_FALLBACK_PLATFORM,
  osVersion: '',
  browserRuntimeVersion: '',
  autoUpdateSupported: false,
};

/** The platform whose release history is shown. */
export function historyPlatform(info: DesktopInfo): string {
  return info.platform === 'unsupported' ? WEB_FALLBACK_PLATFORM : info.platform;
}

/** The downloads site's page of the newest installer, opened in a plain browser. */
export const WEB_INSTALLER_PAGE = `${DOWNLOADS_SITE}/downloads/${WEB_FALLBACK_PLATFORM}/latest`;
