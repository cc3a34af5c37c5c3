// The banner of an offered release, in the workspace and on the sign-in page.
import { useUpdates } from './UpdateProvider';
import './updates.css';

export function UpdateBanner({ onOpen }: { onOpen: () => void }) {
  const { state, controller } = useUpdates();
  const release = state.result?.release;
  if (!state.bannerVisible || !release) return null;
  const important = state.result?.reminderLevel === 'important';
  return (
    <div className="update-banner" role="status" aria-label="版本更新">
      <div className="update-banner-text">
        <strong>{`${state.phase === 'ready' ? '更新已下载' : '发现新版本'} · v${release.version}`}</strong>
        <span className={important ? 'update-badge' : undefined}>{important ? '重要更新' : release.title}</span>
      </div>
      <div className="update-banner-actions">
        <button type="button" className="btn btn-sm btn-primary" onClick={onOpen}>
          查看更新
        </button>
        <button type="button" className="btn btn-sm btn-ghost" onClick={() => controller.dismiss(false)}>
          稍后
        </button>
      </div>
    </div>
  );
}
