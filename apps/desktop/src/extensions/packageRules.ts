// What the page checks before an upload, and how a package's size reads.

const MIB = 1024 * 1024;
export const MAX_PACKAGE_BYTES = 64 * MIB;

export const WRONG_FORMAT = '仅支持 .zip 或 .crx 格式的插件包';
export const WRONG_SIZE = '插件包不能为空且不能超过 64 MB';

/** What the file chooser offers. */
export const PACKAGE_ACCEPT = '.zip,.crx,application/zip,application/x-chrome-extension';

/** The refusal of a chosen file, or null when it may be uploaded. */
export function packageRefusal(file: { name: string; size: number }): string | null {
  if (!/\.(zip|crx)$/i.test(file.name)) return WRONG_FORMAT;
  if (file.size < 1 || file.size > MAX_PACKAGE_BYTES) return WRONG_SIZE;
  return null;
}

/** From 1 MiB on, megabytes with one decimal; below, whole kilobytes, at least 1. */
export function packageSizeText(bytes: number): string {
  if (bytes >= MIB) return `${(bytes / MIB).toFixed(1)} MB`;
  return `${Math.max(1, Math.round(bytes / 1024))} KB`;
}
