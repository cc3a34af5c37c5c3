// "运行历史：<name>": every run of a script, all versions and accounts, ten
// at a time over the service's cursors.
import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { useState } from 'react';

import { currentCursor, FIRST_PAGE, nextPage, previousPage, type CursorStack } from '../../ui/pagingStack';
import { Dialog } from '../../ui/Dialog';
import { QueryState } from '../../ui/QueryState';
import { automationApi, runQueryKeys } from '../../automation-engine';
import { RunDetailsDialog } from '../runs/RunDetailsDialog';
import { RunTable } from '../runs/RunTable';

export const HISTORY_PAGE_SIZE = 10;

export function ScriptRunHistoryDialog({ script, onClose }: { script: { id: string; name: string }; onClose(): void }) {
  const [stack, setStack] = useState<CursorStack>(FIRST_PAGE);
  const [detailsId, setDetailsId] = useState<string | null>(null);
  const cursor = currentCursor(stack);
  const runs = useQuery({
    queryKey: [...runQueryKeys.ofScript(script.id), cursor],
    queryFn: () => automationApi.listAutomationRunsForScript(script.id, cursor, HISTORY_PAGE_SIZE),
    placeholderData: keepPreviousData,
    refetchOnWindowFocus: false,
    retry: false,
  });
  const items = runs.data?.items ?? [];
  const refresh = () => {
    if (stack.length === 1) void runs.refetch();
    else setStack(FIRST_PAGE);
  };

  return (
    <Dialog
      open
      title={`运行历史：${script.name}`}
      description="汇总此脚本所有版本在不同浏览器账号上的运行记录，包括直接运行和账号任务。"
      className="run-history-dialog"
      onClose={onClose}
      actions={
        <button type="button" className="btn btn-primary" onClick={onClose}>
          关闭
        </button>
      }
    >
      <div className="automation-toolbar">
        <button type="button" className="btn btn-sm" disabled={runs.isFetching} onClick={refresh}>
          刷新
        </button>
      </div>
      <QueryState
        query={runs}
        className="automation-state-line"
        failureClassName="automation-state"
        loading="正在读取运行历史…"
        failure="读取运行历史失败，请重试"
        empty={
          items.length === 0 && stack.length === 1 ? (
            <div className="automation-state">
              <strong>暂无运行记录</strong>
              <p>选择浏览器账号运行此脚本后，记录会显示在这里。</p>
            </div>
          ) : null
        }
      >
        <RunTable runs={items} timeHeading="运行时间" actionHeading="操作" withAccount onOpen={(run) => setDetailsId(run.id)} />
      </QueryState>
      <CursorPager
        page={stack.length}
        canPrevious={stack.length > 1 && !runs.isFetching}
        canNext={Boolean(runs.data?.nextCursor) && !runs.isFetching}
        onPrevious={() => setStack(previousPage)}
        onNext={() => setStack((current) => nextPage(current, runs.data?.nextCursor))}
      />
      <RunDetailsDialog runId={detailsId} onClose={() => setDetailsId(null)} onDeleted={() => void runs.refetch()} />
    </Dialog>
  );
}

export interface CursorPagerProps {
  page: number;
  /** Known only for offset paging. */
  pages?: number;
  canPrevious: boolean;
  canNext: boolean;
  onPrevious(): void;
  onNext(): void;
}

/** "每页 10 条 · 第 <n> 页" (with "/ <total>" when known) with previous and next. */
export function CursorPager({ page, pages, canPrevious, canNext, onPrevious, onNext }: CursorPagerProps) {
  return (
    <div className="automation-pager">
      <span>{`每页 10 条 · 第 ${page}${pages ? ` / ${pages}` : ''} 页`}</span>
      <button type="button" className="btn btn-sm" disabled={!canPrevious} onClick={onPrevious}>
        上一页
      </button>
      <button type="button" className="btn btn-sm" disabled={!canNext} onClick={onNext}>
        下一页
      </button>
    </div>
  );
}
