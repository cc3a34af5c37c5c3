// The screen shown while the workspace or a page's main record is read, and
// the one the window shows from its first picture while it is entered.
import type { Ref } from 'react';

import './LoadingScreen.css';
import { ErrorText } from './ErrorText';
import { useCoversWindow } from './loadingPlace';

/** "正在进入工作台…" under a spinner, over the whole window (`covers`) or in its own place. */
function Entering({ covers, ref }: { covers: boolean; ref?: Ref<HTMLDivElement> }) {
  return (
    <div className={covers ? 'loading-screen loading-screen-window' : 'loading-screen'} role="status" aria-busy="true" ref={ref}>
      <span className="loading-spinner" aria-hidden="true" />
      <p className="loading-text">正在进入工作台…</p>
    </div>
  );
}

/**
 * The loading screen over the whole window: index.html holds the same markup
 * as the window's first picture, and every step the start waits on shows it.
 */
export function WindowLoading({ ref }: { ref?: Ref<HTMLDivElement> }) {
  return <Entering covers ref={ref} />;
}

export interface LoadingScreenProps {
  /** The failure of the read; without it the screen says it is loading. */
  error?: string | null;
  /** Read again; offered as "重试" with an error. */
  onRetry?: () => void;
  /** The way back, offered with an error. */
  onBack: () => void;
  backLabel?: string;
}

/**
 * "正在进入工作台…" while loading; with an error, the error text, "重试"
 * when a retry is given, and the back button (label `backLabel`, by default
 * "返回账号列表").
 */
export function LoadingScreen({ error, onRetry, onBack, backLabel = '返回账号列表' }: LoadingScreenProps) {
  const covers = useCoversWindow(!error);
  if (!error) return <Entering covers={covers} />;
  return (
    <div className={covers ? 'loading-screen loading-screen-window' : 'loading-screen'}>
      <ErrorText>{error}</ErrorText>
      <div className="loading-actions">
        {onRetry ? (
          <button type="button" className="btn btn-primary" onClick={onRetry}>
            重试
          </button>
        ) : null}
        <button type="button" className="btn" onClick={onBack}>
          {backLabel}
        </button>
      </div>
    </div>
  );
}
