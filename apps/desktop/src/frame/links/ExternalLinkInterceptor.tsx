// In the desktop, web links that leave the program open in the system browser;
// a failure shows an alert bar until it is closed.
import { useEffect, useState } from 'react';

import { invoke, isDesktop } from '../../foundation/desktop';
import { CloseIcon } from '../../ui/icons';
import { externalLinkAddress, linkFailureText } from './externalLink';

export function ExternalLinkInterceptor() {
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!isDesktop()) return undefined;
    const clicked = (event: MouseEvent) => {
      const url = externalLinkAddress(event, window.location.origin, document.baseURI);
      if (url === null) return;
      event.preventDefault();
      setError(null);
      invoke('open_external_url', { url }).catch((rejection: unknown) => setError(linkFailureText(rejection)));
    };
    document.addEventListener('click', clicked);
    document.addEventListener('auxclick', clicked);
    return () => {
      document.removeEventListener('click', clicked);
      document.removeEventListener('auxclick', clicked);
    };
  }, []);

  if (error === null) return null;
  return (
    <div className="alert alert-error link-error" role="alert">
      <span>{error}</span>
      <button type="button" className="icon-btn" aria-label="关闭链接错误提示" onClick={() => setError(null)}>
        <CloseIcon />
      </button>
    </div>
  );
}
