// One connection of the list; a click opens its detail.
import { statusLabel, syncTimeText, type PlatformConnection } from './platformRecords';

/** The look of a connection's status; the other statuses stay plain. */
const STATUS_TONES: Record<string, string> = {
  connected: 'status-pill-success',
  needs_reauthorization: 'status-pill-warning',
};

export function ConnectionCard({
  connection,
  providerName,
  onOpen,
}: {
  connection: PlatformConnection;
  providerName: string;
  onOpen(): void;
}) {
  return (
    <li className="pc-card">
      <button type="button" className="pc-card-button" onClick={onOpen}>
        <span className="pc-card-head">
          <span className="pc-card-title">{connection.name}</span>
          <span className={`status-pill ${STATUS_TONES[connection.status] ?? ''}`}>{statusLabel(connection.status)}</span>
        </span>
        <span className="pc-card-line">
          {providerName} · {connection.subjectName || '尚未授权身份'}
        </span>
        <span className="pc-card-line pc-muted">最近同步：{syncTimeText(connection.lastSyncedAt)}</span>
        <span className="pc-card-line pc-muted">
          {connection.browserAccountName ? `浏览器关联：${connection.browserAccountName}` : '未绑定浏览器账号'}
        </span>
        {connection.lastError ? <span className="pc-card-line pc-error">{connection.lastError}</span> : null}
      </button>
    </li>
  );
}
