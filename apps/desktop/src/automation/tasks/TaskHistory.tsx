// "执行历史": the selected task's runs, newest first, each opening its details.
import type { AutomationRun } from '../../automation-engine';
import { RunTable } from '../runs/RunTable';
import { useTaskRunsQuery } from './taskQueries';
import { QueryState } from '../../ui/QueryState';
import { figureText } from '../../ui/SummaryFigures';

export interface TaskHistoryProps {
  taskId: string;
  onOpenRun(run: AutomationRun): void;
}

export function TaskHistory({ taskId, onOpenRun }: TaskHistoryProps) {
  const runs = useTaskRunsQuery(taskId);
  const items = runs.data ?? [];
  return (
    <section className="task-history" aria-labelledby="task-history-title">
      <div className="task-history-head">
        <h3 id="task-history-title">执行历史 {figureText(runs.data?.length)} 条</h3>
        <button type="button" className="btn btn-sm" disabled={runs.isFetching} onClick={() => void runs.refetch()}>
          刷新
        </button>
      </div>
      <QueryState
        query={runs}
        className="task-state"
        compact
        loading="正在读取执行历史…"
        failure="执行历史读取失败"
        empty={
          items.length === 0 ? (
            <div className="task-state">
              <p className="task-state-title">暂无执行记录</p>
              <p>运行此脚本后，可以在这里查看每次执行的结果。</p>
            </div>
          ) : null
        }
      >
        <RunTable runs={items} timeHeading="执行时间" actionHeading="查看详情" onOpen={onOpenRun} />
      </QueryState>
    </section>
  );
}
