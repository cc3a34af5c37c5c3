// The chosen task: what it runs and when, and its controls.
import type { AutomationTask } from '../../automation-engine';
import { taskPolicyText, taskScheduleText, taskStateText } from './taskRules';

export type TaskAction = 'run' | 'resume' | 'edit' | 'toggle' | 'remove';

export interface SelectedTaskProps {
  task: AutomationTask;
  /** A run of this task waits for a person. */
  paused: boolean;
  /** What runs now, if anything (every control waits meanwhile). */
  busy: TaskAction | null;
  /** A run on this computer holds the account's browser (a scheduled run): no local run can start now. */
  accountBusyHere: boolean;
  /** Local runs need the desktop program. */
  desktop: boolean;
  onAction(action: TaskAction): void;
}

export function SelectedTask({ task, paused, busy, accountBusyHere, desktop, onAction }: SelectedTaskProps) {
  const runnable = task.state === 'enabled' && (task.executionTarget === 'cloud' || (desktop && !accountBusyHere));
  return (
    <header className="task-selected">
      <div>
        <h3 className="task-selected-name">{task.scriptName}</h3>
        <p className="task-selected-facts">
          <span>{taskPolicyText(task)}</span>
          <span>{task.executionTarget === 'cloud' ? '云端执行' : '当前电脑执行'}</span>
          <span>{taskScheduleText(task.scheduledAt)}</span>
          <span className={task.state === 'enabled' ? 'task-badge is-on' : 'task-badge'}>{taskStateText(task.state)}</span>
        </p>
      </div>
      <div className="task-controls">
        {paused ? (
          <button type="button" className="btn btn-primary" disabled={busy !== null} onClick={() => onAction('resume')}>
            核对并继续
          </button>
        ) : (
          <button type="button" className="btn btn-primary" disabled={busy !== null || !runnable} onClick={() => onAction('run')}>
            {busy === 'run' ? '执行中…' : '立即运行'}
          </button>
        )}
        <button type="button" className="btn" disabled={busy !== null} onClick={() => onAction('edit')}>
          编辑自动化
        </button>
        <button type="button" className="btn" disabled={busy !== null} onClick={() => onAction('toggle')}>
          {task.state === 'enabled' ? '暂停' : '启用'}
        </button>
        <button type="button" className="btn btn-danger" disabled={busy !== null} onClick={() => onAction('remove')}>
          移除
        </button>
      </div>
    </header>
  );
}
