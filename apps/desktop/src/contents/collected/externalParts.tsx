// Pictures and links that point outside: used only for http(s) addresses,
// loaded without a referrer, opened in a new tab without opener (the frame's
// link interceptor hands them to the system browser in the desktop). A
// picture that failed is not asked for again while the views are open.
import { createContext, useContext, useRef, useState, type ReactNode } from 'react';

import { webAddress } from './collectedRecords';

const FailedPictures = createContext<Set<string> | null>(null);

/** Holds the addresses whose pictures failed, for the views below it. */
export function FailedPicturesScope({ children }: { children: ReactNode }) {
  const failed = useRef(new Set<string>());
  return <FailedPictures.Provider value={failed.current}>{children}</FailedPictures.Provider>;
}

export interface ExternalPictureProps {
  url: unknown;
  alt: string;
  className?: string;
  /** Shown instead of a picture that cannot or could not be loaded. */
  fallback: ReactNode;
}

export function ExternalPicture({ url, alt, className, fallback }: ExternalPictureProps) {
  const failed = useContext(FailedPictures);
  const address = webAddress(url);
  const [, setFailures] = useState(0);
  if (!address || failed?.has(address)) return <>{fallback}</>;
  return (
    <img
      className={className}
      src={address}
      alt={alt}
      loading="lazy"
      referrerPolicy="no-referrer"
      onError={() => {
        failed?.add(address);
        setFailures((count) => count + 1);
      }}
    />
  );
}

/** A link for an http(s) address; any other address shows as plain text. */
export function ExternalLink({ url, children, className }: { url: unknown; children: ReactNode; className?: string }) {
  const address = webAddress(url);
  if (!address) return <span className={className}>{children}</span>;
  return (
    <a className={className} href={address} target="_blank" rel="noopener noreferrer" referrerPolicy="no-referrer">
      {children}
    </a>
  );
}

export function PictureUnavailable() {
  return <span className="collected-picture-missing">图片暂不可用</span>;
}

export function PersonSymbol() {
  return (
    <svg className="collected-person" viewBox="0 0 24 24" aria-hidden="true" focusable="false">
      <circle cx="12" cy="8" r="4" fill="currentColor" />
      <path d="M4 21c0-4.4 3.6-7 8-7s8 2.6 8 7z" fill="currentColor" />
    </svg>
  );
}

export function Avatar({ url, name, size = 'small' }: { url: unknown; name: string; size?: 'small' | 'large' }) {
  return (
    <span className={`collected-avatar collected-avatar-${size}`}>
      <ExternalPicture url={url} alt={name} fallback={<PersonSymbol />} />
    </span>
  );
}
