// A platform's small icon: a media-library file ("media:" + id) or an address,
// shown only when it is http(s), without referrer; otherwise, or when the
// image fails, the generic platform symbol.
import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';

import { request } from '../api/client';
import { pathSegment } from '../api/pathSegment';
import { useSignedIn } from '../workspace/workspaceContext';
import { GlobeIcon } from '../ui/icons';
import { isWebAddress } from '../api/records/platformCatalog';
import { readMediaAccess } from '../api/records/mediaAccessRecord';

const MEDIA_PREFIX = 'media:';
const MEDIA_REFRESH_MS = 45 * 60 * 1000;

function useIconAddress(icon: string): string {
  const { principal } = useSignedIn();
  const mediaId = icon.startsWith(MEDIA_PREFIX) ? icon.slice(MEDIA_PREFIX.length) : '';
  const media = useQuery({
    queryKey: ['platform-icon', principal.organization.id, mediaId],
    queryFn: async () => readMediaAccess(await request(`/content-media/${pathSegment(mediaId)}`)),
    enabled: mediaId !== '',
    staleTime: MEDIA_REFRESH_MS,
    refetchInterval: MEDIA_REFRESH_MS,
    retry: false,
  });
  const url = media.data?.url;
  return mediaId ? (typeof url === 'string' ? url : '') : icon;
}

export function PlatformIcon({ icon, size = 16 }: { icon: string | undefined; size?: number }) {
  const address = useIconAddress(icon ?? '');
  const [failed, setFailed] = useState<string | null>(null);
  if (!address || !isWebAddress(address) || failed === address) {
    return <GlobeIcon className="platform-icon platform-icon-generic" width={size} height={size} />;
  }
  return (
    <img
      className="platform-icon"
      src={address}
      alt=""
      width={size}
      height={size}
      referrerPolicy="no-referrer"
      onError={() => setFailed(address)}
    />
  );
}
