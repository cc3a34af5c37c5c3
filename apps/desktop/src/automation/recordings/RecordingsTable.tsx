// The rows of the recordings page.
import { fullDateTime } from '../runs';
import type { RecordingRow } from './recordingRecords';
import { recordingEndReason, recordingStateLabel } from './recordingRecords';

/** Under the name: the update time, or "本地录制" for a record that is only here. */
function updatedLine(row: RecordingRow): string {
  return row.localOnly || !row.updatedAt ? '本地录制' : fullDateTime(row.updatedAt);
}

/** The state, and under it why the recorder ended the recording itself (at its limit, say). */
function StateCell({ row }: { row: RecordingRow }) {
  const reason = recordingEndReason(row);
  return (
    <td>
      <span className={row.localOnly ? 'status-pill status-pill-warning' : 'status-pill'}>{recordingStateLabel(row)}</span>
      {reason !== null && <span className="automation-subtitle">{reason}</span>}
    </td>
  );
}

export interface RecordingsTableProps {
  rows: readonly RecordingRow[];
  /** The record whose editor is being opened. */
  opening: string | null;
  onEdit(row: RecordingRow): void;
  onDelete(row: RecordingRow): void;
}

export function RecordingsTable({ rows, opening, onEdit, onDelete }: RecordingsTableProps) {
  return (
    <div className="data-table-wrap">
      <table className="data-table automation-table">
        <thead>
          <tr>
            <th scope="col">录制记录</th>
            <th scope="col">适用平台</th>
            <th scope="col">原始操作</th>
            <th scope="col">状态</th>
            <th scope="col">操作</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => (
            <tr key={row.id}>
              <td className="automation-name-cell">
                <span>{row.name}</span>
                <span className="automation-subtitle">{updatedLine(row)}</span>
              </td>
              <td>{row.platform}</td>
              <td>{Array.isArray(row.events) ? row.events.length : 0}</td>
              <StateCell row={row} />
              <td>
                <div className="automation-row-actions">
                  <button type="button" className="btn btn-sm" disabled={opening !== null} onClick={() => onEdit(row)}>
                    {opening === row.id ? '正在打开…' : '编辑记录'}
                  </button>
                  <button type="button" className="btn btn-sm btn-ghost automation-danger-text" onClick={() => onDelete(row)}>
                    删除
                  </button>
                </div>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
