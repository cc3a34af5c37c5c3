// The download button shown wherever a media item is: one download at a time,
// a notice with the media's name when it fails, cancelled when the view goes.
import { useEffect, useRef, useState } from 'react';

import { errorMessage } from '../foundation/errorMessage';
import { CloseIcon } from '../ui/icons';
import { DOWNLOAD_FALLBACK, downloadMedia } from './download';
import type { MediaItem } from './mediaItem';
import './media.css';

export function DownloadButton({ media, className = 'btn btn-sm' }: { media: MediaItem; className?: string }) {
  const [running, setRunning] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const controller = useRef<AbortController | null>(null);

  useEffect(() => () => controller.current?.abort(), []);

  const start = async () => {
    if (running) return;
    const current = new AbortController();
    controller.current = current;
    setFailure(null);
    setRunning(true);
    try {
      await downloadMedia(media, current.signal);
    } catch (error) {
      if (!current.signal.aborted) setFailure(error instanceof TypeError ? DOWNLOAD_FALLBACK : errorMessage(error) || DOWNLOAD_FALLBACK);
    } finally {
      if (!current.signal.aborted) setRunning(false);
    }
  };

  return (
    <>
      <button type="button" className={className} disabled={running} aria-busy={running} onClick={() => void start()}>
        {running ? (
          <>
            <span className="spinner" aria-hidden="true" />
            正在下载…
          </>
        ) : (
          '下载'
        )}
      </button>
      {failure ? (
        <div className="alert alert-error download-notice" role="alert">
          <span>
            <strong>{media.name}</strong> {failure}
          </span>
          <button type="button" className="icon-btn" aria-label="关闭下载错误提示" onClick={() => setFailure(null)}>
            <CloseIcon />
          </button>
        </div>
      ) : null}
    </>
  );
}
