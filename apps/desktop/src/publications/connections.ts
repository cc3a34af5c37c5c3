// The platform connections a publication may go to.
export const CONNECTIONS_PAGE = 24;

export interface PlatformConnection {
  id: string;
  providerKey: string;
  status: string;
  subjectName?: string | null;
  name?: string | null;
}

export interface ConnectionAsset {
  id: string;
  accessState: string;
  capabilities?: { key: string; status: string; reason?: string | null }[];
}

/** Reads every connection, page after page, until a page is empty or "total" (when the answer gives one) is reached. */
export async function readAllConnections(
  readPage: (offset: number) => Promise<{ items: PlatformConnection[]; total: number | null }>,
): Promise<PlatformConnection[]> {
  const all: PlatformConnection[] = [];
  for (;;) {
    const page = await readPage(all.length);
    all.push(...page.items);
    if (page.items.length === 0 || (page.total !== null && all.length >= page.total)) return all;
  }
}

/** The channel's usable connections. */
export function publishableConnections(connections: PlatformConnection[], providerKey: string): PlatformConnection[] {
  return connections.filter((connection) => connection.providerKey === providerKey && connection.status === 'connected');
}

export function connectionLabel(connection: PlatformConnection): string {
  return connection.subjectName || connection.name || connection.id;
}

/** The publishing identity behind a connection: its first active asset. */
export function publishingAsset(assets: ConnectionAsset[]): ConnectionAsset | null {
  return assets.find((asset) => asset.accessState === 'active') ?? null;
}

export const INSTAGRAM_NO_PERMISSION = '账号缺少 Instagram 发布权限，请重新授权。';

/** Why the asset cannot publish this kind on Instagram, or null when it can. */
export function instagramCapabilityRefusal(asset: ConnectionAsset, kind: 'image' | 'carousel' | 'reels'): string | null {
  const key = kind === 'reels' ? 'publish.video' : 'publish.image';
  const capability = asset.capabilities?.find((item) => item.key === key);
  if (capability?.status === 'available') return null;
  return capability?.reason || INSTAGRAM_NO_PERMISSION;
}
