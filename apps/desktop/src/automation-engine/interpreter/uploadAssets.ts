// The files of an upload node: read from the service for this run and sent
// inside the node as one JSON text, which the bridge moves in chunks.
import type { RunAsset } from '../api/records';
import { GRAPH_LIMITS } from '../graph/limits';
import { MESSAGES } from './errors';

/** Total data-URL characters one upload node may carry. */
export const MAX_UPLOAD_DATA_URL_CHARS = 140_000_000;

/** The asset ids of a resolved upload config: "assetIds", else "assetId" alone. */
export function uploadAssetIds(config: Record<string, unknown>): string[] {
  const ids = Object.hasOwn(config, 'assetIds') ? config.assetIds : Object.hasOwn(config, 'assetId') ? [config.assetId] : [];
  if (
    !Array.isArray(ids) ||
    ids.length === 0 ||
    ids.length > GRAPH_LIMITS.maxUploadAssets ||
    ids.some((id) => typeof id !== 'string' || id === '')
  ) {
    throw new Error(MESSAGES.uploadMissingAsset);
  }
  return ids as string[];
}

/** The config with "assetsJson" and "assetsFormat" added; fails before anything is sent. */
export async function attachUploadAssets(
  config: Record<string, unknown>,
  readAsset: (assetId: string) => Promise<RunAsset>,
): Promise<Record<string, unknown>> {
  const ids = uploadAssetIds(config);
  const assets: RunAsset[] = [];
  let total = 0;
  for (const id of ids) {
    const asset = await readAsset(id);
    total += asset.dataUrl.length;
    if (total > MAX_UPLOAD_DATA_URL_CHARS) throw new Error(MESSAGES.uploadTooLarge);
    assets.push({ dataUrl: asset.dataUrl, filename: asset.filename });
  }
  return { ...config, assetsJson: JSON.stringify(assets), assetsFormat: 'json' };
}
