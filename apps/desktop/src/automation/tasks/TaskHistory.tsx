// "执行历史": the selected task's runs, newest first, each opening its details.
import type { AutomationRun } from '../../automation-engine';
import { fullDateTime } from '../runs/formats';
import { businessOutcomeLabel, commitOutcomeLabel, executionTargetLabel, runStateLabel } from '../runs/labels';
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
        <div className="data-table-wrap">
          <table className="data-table">
            <thead>
              <tr>
                <th scope="col">执行时间</th>
                <th scope="col">执行状态</th>
                <th scope="col">平台操作</th>
                <th scope="col">数据保存</th>
                <th scope="col">
                  <span className="visually-hidden">查看详情</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {items.map((run) => (
                <tr key={run.id}>
                  <td>
                    <span className="task-run-time">{fullDateTime(run.createdAt)}</span>
                    <span className="task-run-facts">
                      v{run.displayVersion ?? run.scriptVersion} · {executionTargetLabel(run.executionTarget)}
                    </span>
                  </td>
                  <td>{runStateLabel(run.state)}</td>
                  <td>{businessOutcomeLabel(run.businessOutcome)}</td>
                  <td>{commitOutcomeLabel(run.commitOutcome)}</td>
                  <td>
                    <button type="button" className="btn btn-sm" onClick={() => onOpenRun(run)}>
                      查看详情
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      </QueryState>
    </section>
  );
}
