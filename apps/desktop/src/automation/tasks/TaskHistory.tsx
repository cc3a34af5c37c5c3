// "执行历史": the selected task's runs, newest first, each opening its details.
// The service answers the whole history at once; only one page of it is drawn,
// and opening a run's details draws nothing but the dialog.
import { useQueryClient } from '@tanstack/react-query';
import { memo, useCallback, useMemo, useState } from 'react';

import type { AutomationRun } from '../../automation-engine';
import { RunDetailsDialog } from '../runs/RunDetailsDialog';
import { RunTable } from '../runs/RunTable';
import { taskQueryKeys, useTaskRunsQuery } from './taskQueries';
import { Pager } from '../../ui/Pager';
import { QueryState } from '../../ui/QueryState';
import { figureText } from '../../ui/SummaryFigures';

export const HISTORY_PAGE_SIZE = 50;

/** The first run shown: the asked one, moved back to the last page when the history got shorter. */
export function shownOffset(offset: number, total: number, pageSize = HISTORY_PAGE_SIZE): number {
  if (offset < total || offset === 0) return offset;
  return Math.max(0, Math.floor((total - 1) / pageSize) * pageSize);
}

export const TaskHistory = memo(function TaskHistory({ taskId }: { taskId: string }) {
  const client = useQueryClient();
  const runs = useTaskRunsQuery(taskId);
  const [asked, setAsked] = useState(0);
  const [detailsRunId, setDetailsRunId] = useState<string | null>(null);
  const items = runs.data;
  const total = items?.length ?? 0;
  const offset = shownOffset(asked, total);
  const shown = useMemo(() => (items ?? []).slice(offset, offset + HISTORY_PAGE_SIZE), [items, offset]);
  const openRun = useCallback((run: AutomationRun) => setDetailsRunId(run.id), []);

  return (
    <section className="task-history" aria-labelledby="task-history-title">
      <div className="task-history-head">
        <h3 id="task-history-title">执行历史 {figureText(items?.length)} 条</h3>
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
          total === 0 ? (
            <div className="task-state">
              <p className="task-state-title">暂无执行记录</p>
              <p>运行此脚本后，可以在这里查看每次执行的结果。</p>
            </div>
          ) : null
        }
      >
        <RunTable runs={shown} timeHeading="执行时间" actionHeading="查看详情" onOpen={openRun} />
        {total > HISTORY_PAGE_SIZE ? <Pager offset={offset} pageSize={HISTORY_PAGE_SIZE} total={total} onChange={setAsked} /> : null}
      </QueryState>
      <RunDetailsDialog
        runId={detailsRunId}
        onClose={() => setDetailsRunId(null)}
        onDeleted={() => void client.invalidateQueries({ queryKey: taskQueryKeys.taskRuns(taskId) })}
      />
    </section>
  );
});
