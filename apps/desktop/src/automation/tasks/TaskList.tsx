// "已配置脚本": the account's tasks; choosing one shows it with its runs.
import type { AutomationTask } from '../../automation-engine';
import { ClockIcon } from '../../ui/icons';
import { QueryState, type QueryView } from '../../ui/QueryState';
import { taskStateText, taskVersionText } from './taskRules';
import { figureText } from '../../ui/SummaryFigures';

export interface TaskListProps {
  /** The account's tasks that are not archived. */
  tasks: QueryView<AutomationTask[]>;
  selectedId: string | null;
  onSelect(taskId: string): void;
}

export function TaskList({ tasks: query, selectedId, onSelect }: TaskListProps) {
  const tasks = query.data;
  return (
    <aside className="task-side" aria-labelledby="task-side-title">
      <h3 id="task-side-title" className="task-side-title">
        已配置脚本 <span className="task-count">{figureText(tasks?.length)}</span>
      </h3>
      <QueryState
        query={query}
        className="task-state"
        compact
        loading="正在读取脚本…"
        failure="自动化配置读取失败"
        empty={
          tasks?.length === 0 ? (
            <div className="task-state">
              <p className="task-state-title">还没有自动化脚本</p>
              <p>点击“添加自动化”配置第一个任务。</p>
            </div>
          ) : null
        }
      >
        {(items) => (
          <ul className="task-items">
            {items.map((task) => (
              <li key={task.id}>
                <button
                  type="button"
                  className={task.id === selectedId ? 'task-item is-selected' : 'task-item'}
                  aria-pressed={task.id === selectedId}
                  onClick={() => onSelect(task.id)}
                >
                  <span className="task-item-name">{task.scriptName}</span>
                  <span className="task-item-facts">
                    <span>{taskVersionText(task)}</span>
                    <span className="task-item-target">
                      {task.executionTarget === 'cloud' ? '云端' : '当前电脑'}
                      {task.scheduledAt ? <ClockIcon /> : null}
                    </span>
                    <span className={task.state === 'enabled' ? 'task-badge is-on' : 'task-badge'}>{taskStateText(task.state)}</span>
                  </span>
                </button>
              </li>
            ))}
          </ul>
        )}
      </QueryState>
    </aside>
  );
}
