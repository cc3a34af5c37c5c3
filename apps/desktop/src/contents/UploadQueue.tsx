// The editor's upload queue: one row per file until its media is attached.
import type { UploadTask } from '../media';

export function UploadQueue({ tasks, onRetry, onRemove }: { tasks: UploadTask[]; onRetry(id: string): void; onRemove(id: string): void }) {
  if (tasks.length === 0) return null;
  return (
    <ul className="upload-queue" aria-label="上传队列">
      {tasks.map((task) => (
        <li key={task.id} className={`upload-queue-row upload-queue-${task.state}`}>
          <span className="upload-name" title={task.file.name}>
            {task.file.name}
          </span>
          {task.state === 'failed' ? (
            <>
              <span className="upload-error" role="alert">
                {task.error}
              </span>
              <button type="button" className="btn btn-sm" onClick={() => onRetry(task.id)}>
                重试
              </button>
              <button type="button" className="btn btn-sm btn-ghost" onClick={() => onRemove(task.id)}>
                移除
              </button>
            </>
          ) : (
            <>
              <progress max={100} value={task.progress} aria-label={`${task.file.name} 上传进度`} />
              <span className="upload-state">{task.progress >= 100 ? '正在确认…' : `${task.progress}%`}</span>
            </>
          )}
        </li>
      ))}
    </ul>
  );
}
