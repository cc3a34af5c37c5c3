// Full screen for a view: the window's own full-screen mode in the desktop
// (the window layer's call), the document's on the web. Escape leaves it, and
// so does leaving the view.
import { useCallback, useEffect, useRef, useState } from 'react';

import { isDesktopFlag, setFullscreen } from '../foundation/desktop';

export interface Fullscreen {
  on: boolean;
  /** "进入系统全屏失败：…" or "退出系统全屏失败：…", or null. */
  error: string | null;
  change(value: boolean): Promise<void>;
}

export function useFullscreen(): Fullscreen {
  const [on, setOn] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const onRef = useRef(false);
  const change = useCallback(async (value: boolean) => {
    try {
      if (isDesktopFlag()) await setFullscreen(value);
      else if (value) await document.documentElement.requestFullscreen();
      else if (document.fullscreenElement) await document.exitFullscreen();
      onRef.current = value;
      setOn(value);
      setError(null);
    } catch (cause) {
      const text = cause instanceof Error ? cause.message : String(cause);
      setError(`${value ? '进入系统全屏失败' : '退出系统全屏失败'}：${text}`);
      if (!value) {
        onRef.current = false;
        setOn(false);
      }
    }
  }, []);
  useEffect(() => {
    if (!on) return undefined;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') void change(false);
    };
    const onDocument = () => {
      if (!isDesktopFlag() && !document.fullscreenElement) {
        onRef.current = false;
        setOn(false);
      }
    };
    const onResize = () => {
      if (isDesktopFlag() && window.innerHeight < screen.height - 1) {
        onRef.current = false;
        setOn(false);
      }
    };
    document.body.style.overflow = 'hidden';
    window.addEventListener('keydown', onKey);
    document.addEventListener('fullscreenchange', onDocument);
    window.addEventListener('resize', onResize);
    return () => {
      document.body.style.overflow = '';
      window.removeEventListener('keydown', onKey);
      document.removeEventListener('fullscreenchange', onDocument);
      window.removeEventListener('resize', onResize);
    };
  }, [on, change]);
  useEffect(
    () => () => {
      if (!onRef.current) return;
      if (isDesktopFlag()) void setFullscreen(false).catch(() => undefined);
      else if (document.fullscreenElement) void document.exitFullscreen().catch(() => undefined);
    },
    [],
  );
  return { on, error, change };
}
