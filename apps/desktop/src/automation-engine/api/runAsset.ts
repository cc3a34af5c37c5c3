// Reads one upload asset of a run for the interpreter: the service describes
// it, the file comes from its download address, and the extension receives it
// as a data URL.
import { request } from '../../api/client';
import { pathSegment as seg } from '../../api/pathSegment';
import { download, DownloadTooLarge, readDataUrl } from '../../api/transfer';
import { record, text, z } from '../../api/read';
import type { RunAsset } from './records';

export const MAX_RUN_ASSET_BYTES = 20_000_000;
export const ASSET_SIZE_MESSAGE = '素材文件必须非空且不能超过 20 MB';
export const ASSET_DESCRIBE_FALLBACK = '素材读取失败，请重新选择素材';
export const ASSET_DOWNLOAD_MESSAGE = '素材下载失败，请重试';
export const ASSET_READ_MESSAGE = '素材读取失败';

/** The service's description of an asset; the size and address are checked where they are used. */
const assetDescription = record({ size: z.unknown(), downloadUrl: z.unknown(), mimeType: text(), filename: text() }).catch({
  size: undefined,
  downloadUrl: undefined,
  mimeType: '',
  filename: '',
});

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

async function describe(runId: string, assetId: string) {
  const answer = await request(`/automation/runs/${seg(runId)}/assets/${seg(assetId)}`, {
    failureText: (_status, serviceMessage) => serviceMessage || ASSET_DESCRIBE_FALLBACK,
  });
  return assetDescription.parse(answer);
}

/** One asset of a run as {dataUrl, filename}; the 20 MB rule holds before and after the download. */
export async function readAutomationRunAsset(runId: string, assetId: string): Promise<RunAsset> {
  const asset = await describe(runId, assetId);
  checkSize(asset.size);
  const blob = new Blob([await downloadAsset(String(asset.downloadUrl))], { type: asset.mimeType });
  checkSize(blob.size);
  try {
    return { dataUrl: await readDataUrl(blob), filename: asset.filename };
  } catch {
    throw new Error(ASSET_READ_MESSAGE);
  }
}
