// The live picture of a cloud browser: the media page in a sandboxed frame
// that sends no referrer. It accepts input only while it is controlled;
// otherwise it is inert and covered by a guard. A picture that has not loaded
// 15 s after it was set or reloaded says so.
import { useEffect, useState } from 'react';
import { useTimers } from '../../foundation/timers';

export const LOAD_NOTICE_MS = 15_000;

export interface RemoteFrameProps {
  name: string;
  mediaUrl: string;
  controlled: boolean;
  /** Counted up by "重连画面": a new frame loads the picture again. */
  reloads: number;
}

export function RemoteFrame({ name, mediaUrl, controlled, reloads }: RemoteFrameProps) {
  const timers = useTimers();
  const [loaded, setLoaded] = useState(false);
  const [late, setLate] = useState(false);

  useEffect(() => {
    setLoaded(false);
    setLate(false);
    const timer = timers.setTimeout(() => setLate(true), LOAD_NOTICE_MS);
    return () => timers.clearTimeout(timer);
  }, [timers, mediaUrl, reloads]);

  return (
    <div className={controlled ? 'remote-frame is-controlled' : 'remote-frame'}>
      <iframe
        key={`${mediaUrl}#${reloads}`}
        src={mediaUrl}
        title={`${name} 的远程浏览器`}
        referrerPolicy="no-referrer"
        sandbox="allow-scripts allow-same-origin allow-pointer-lock"
        allow="autoplay; fullscreen"
        inert={!controlled}
        tabIndex={controlled ? 0 : -1}
        onLoad={() => setLoaded(true)}
      />
      {controlled ? null : <div className="remote-frame-guard" aria-hidden="true" />}
      {late && !loaded ? (
        <p className="remote-frame-notice" role="alert">
          媒体页面未加载，请检查网络和 HTTPS 证书后重连。
        </p>
      ) : null}
    </div>
  );
}
