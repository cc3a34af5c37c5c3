// Reads one upload asset of a run for the interpreter: the service describes
// it, the file comes from its download address, and the extension receives it
// as a data URL.
import { request } from '../../api/client';
import { pathSegment as seg } from '../../api/pathSegment';
import { download, DownloadTooLarge, readDataUrl } from '../../api/transfer';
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

/** The file within the 20 MB rule, failing with the texts of this road. */
async function downloadAsset(address: string): Promise<Blob> {
  try {
    return await download(address, MAX_RUN_ASSET_BYTES);
  } catch (failure) {
    throw new Error(failure instanceof DownloadTooLarge ? ASSET_SIZE_MESSAGE : ASSET_DOWNLOAD_MESSAGE, { cause: failure });
  }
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
  const mimeType = typeof asset.mimeType === 'string' ? asset.mimeType : '';
  const blob = new Blob([await downloadAsset(String(asset.downloadUrl))], { type: mimeType });
  checkSize(blob.size);
  const filename = typeof asset.filename === 'string' ? asset.filename : '';
  try {
    return { dataUrl: await readDataUrl(blob), filename };
  } catch {
    throw new Error(ASSET_READ_MESSAGE);
  }
}
