// The image being edited, through its access address: loading and failure
// texts are the workbench's own.
import { useState } from 'react';

import { webAddress } from '../media';
import { useSourceAccess } from './aiQueries';

export interface SourceImageProps {
  scope: string;
  mediaId: string;
  name: string;
  loadingText: string;
  failedText: string;
  /** Offer "重试" after a failure. */
  retry?: boolean;
}

export function SourceImage({ scope, mediaId, name, loadingText, failedText, retry = false }: SourceImageProps) {
  const access = useSourceAccess(scope, mediaId);
  const [failed, setFailed] = useState(false);
  const address = access.data ? webAddress(access.data.url) : null;
  if (access.isPending) {
    return (
      <p className="ai-source-state" role="status">
        {loadingText}
      </p>
    );
  }
  if (access.isError || failed || !address) {
    return (
      <p className="ai-source-state ai-source-failed" role="alert">
        {failedText}
        {retry ? (
          <button
            type="button"
            className="btn btn-sm"
            onClick={() => {
              setFailed(false);
              void access.refetch();
            }}
          >
            重试
          </button>
        ) : null}
      </p>
    );
  }
  return <img className="ai-source-image" src={address} alt={name} referrerPolicy="no-referrer" onError={() => setFailed(true)} />;
}
