// Reads one upload asset of a run for the interpreter: the service describes
// it, the file comes from its download address, and the extension receives it
// as a data URL.
import { request } from '../../api/client';
import { pathSegment as seg } from '../../api/pathSegment';
import type { RunAsset } from './records';

export const MAX_RUN_ASSET_BYTES = 20_000_000;
export const ASSET_SIZE_MESSAGE = '素材文件必须非空且不能超过 20 MB';
export const ASSET_DESCRIBE_FALLBACK = '素材读取失败，请重新选择素材';
export const ASSET_DOWNLOAD_MESSAGE = '素材下载失败，请重试';
export const ASSET_READ_MESSAGE = '素材读取失败';

interface AssetDescription {
  size?: unknown;
  downloadUrl?: unknown;
  mimeType?: unknown;
  filename?: unknown;
}

function checkSize(size: unknown): void {
  if (typeof size !== 'number' || !(size > 0) || size > MAX_RUN_ASSET_BYTES) throw new Error(ASSET_SIZE_MESSAGE);
}

function readAsDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error(ASSET_READ_MESSAGE)));
    reader.onerror = () => reject(new Error(ASSET_READ_MESSAGE));
    reader.readAsDataURL(blob);
  });
}

function describe(runId: string, assetId: string): Promise<AssetDescription> {
  return request<AssetDescription>(`/automation/runs/${seg(runId)}/assets/${seg(assetId)}`, {
    failureText: (_status, serviceMessage) => serviceMessage || ASSET_DESCRIBE_FALLBACK,
  });
}

/** One asset of a run as {dataUrl, filename}; the 20 MB rule holds before and after the download. */
export async function readAutomationRunAsset(runId: string, assetId: string): Promise<RunAsset> {
  const asset = await describe(runId, assetId);
  checkSize(asset.size);
  const downloaded = await fetch(String(asset.downloadUrl), { credentials: 'omit' }).catch(() => null);
  if (downloaded === null || !downloaded.ok) throw new Error(ASSET_DOWNLOAD_MESSAGE);
  const mimeType = typeof asset.mimeType === 'string' ? asset.mimeType : '';
  const blob = new Blob([await downloaded.arrayBuffer()], { type: mimeType });
  checkSize(blob.size);
  return { dataUrl: await readAsDataUrl(blob), filename: typeof asset.filename === 'string' ? asset.filename : '' };
}
