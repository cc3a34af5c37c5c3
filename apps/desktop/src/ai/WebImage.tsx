// A picture from an address the service handed out: shown only when the
// address is http or https, fetched without a referrer.
import { useState } from 'react';

import { webAddress } from '../media';

export function WebImage({ url, alt, unavailable = '图片暂时无法显示' }: { url: unknown; alt: string; unavailable?: string }) {
  const address = webAddress(url);
  const [failed, setFailed] = useState<string | null>(null);
  if (!address || failed === address) {
    return (
      <span className="ai-image-missing" role="img" aria-label={alt}>
        {unavailable}
      </span>
    );
  }
  return <img className="ai-image" src={address} alt={alt} referrerPolicy="no-referrer" onError={() => setFailed(address)} />;
}
