// The screen shown while the workspace or a page's main record is read.
import './LoadingScreen.css';
import { ErrorText } from './ErrorText';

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
  if (!error) {
    return (
      <div className="loading-screen" role="status">
        <span className="loading-spinner" aria-hidden="true" />
        <p className="loading-text">正在进入工作台…</p>
      </div>
    );
  }
  return (
    <div className="loading-screen">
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
