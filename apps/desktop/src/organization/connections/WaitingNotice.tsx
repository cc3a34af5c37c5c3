// The authorization in progress, or how it ended.
import { sessionEndText, sessionWaiting, type AuthorizationSession } from './platformRecords';

export interface WaitingNoticeProps {
  session: AuthorizationSession;
  manager: boolean;
  cancelling: boolean;
  cancelError: string | null;
  onReopen(): void;
  onCancel(): void;
}

export function WaitingNotice({ session, manager, cancelling, cancelError, onReopen, onCancel }: WaitingNoticeProps) {
  if (!sessionWaiting(session.status)) {
    const succeeded = session.status === 'succeeded';
    return (
      <p className={succeeded ? 'alert pc-success' : 'alert alert-warning'} role="status">
        {sessionEndText(session)}
      </p>
    );
  }
  return (
    <div className="alert pc-waiting" role="status">
      <span>等待官方授权，请完成后返回本页面。</span>
      <span className="pc-waiting-actions">
        <button type="button" className="btn btn-sm" onClick={onReopen}>
          打开授权页面
        </button>
        {manager ? (
          <button type="button" className="btn btn-sm" disabled={session.status === 'processing' || cancelling} onClick={onCancel}>
            取消等待
          </button>
        ) : null}
      </span>
      {cancelError ? <span className="pc-error">{cancelError}</span> : null}
    </div>
  );
}
