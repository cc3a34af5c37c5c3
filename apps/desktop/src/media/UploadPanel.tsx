// "上传任务": the library's uploads, one row per file.
import type { UploadTask } from './useUploadTasks';

function stateText(task: UploadTask): string {
  if (task.state === 'waiting') return '等待上传';
  if (task.state === 'done') return '已保存';
  if (task.state === 'failed') return task.error ?? '上传失败';
  return task.progress >= 100 ? '正在确认…' : `${task.progress}%`;
}

export interface UploadPanelProps {
  tasks: UploadTask[];
  busy: boolean;
  onRetry(id: string): void;
  onClear(): void;
}

export function UploadPanel({ tasks, busy, onRetry, onClear }: UploadPanelProps) {
  if (tasks.length === 0) return null;
  return (
    <section className="upload-panel" aria-labelledby="upload-panel-title">
      <header className="upload-panel-header">
        <h2 id="upload-panel-title">上传任务</h2>
        <span className="upload-panel-hint">图片 ≤ 20 MB，视频 / PDF ≤ 100 MB</span>
        {busy ? null : (
          <button type="button" className="btn btn-sm btn-ghost" onClick={onClear}>
            清除记录
          </button>
        )}
      </header>
      <ul className="upload-rows">
        {tasks.map((task) => (
          <li key={task.id} className={`upload-row upload-row-${task.state}`}>
            <span className="upload-name" title={task.file.name}>
              {task.file.name}
            </span>
            {task.state === 'uploading' ? <progress max={100} value={task.progress} aria-label={`${task.file.name} 上传进度`} /> : null}
            <span className="upload-state" role={task.state === 'failed' ? 'alert' : undefined}>
              {stateText(task)}
            </span>
            {task.state === 'failed' ? (
              <button type="button" className="btn btn-sm" onClick={() => onRetry(task.id)}>
                重试上传
              </button>
            ) : null}
          </li>
        ))}
      </ul>
    </section>
  );
}
