// "图片创作记录": the library's image operations, 50 a page, newest first;
// choosing one makes it the current task.
import { useState } from 'react';

import { operationStateLabel, type AiModel } from '../aiRecords';
import { useOperationHistory } from '../aiQueries';
import { OPERATION_PAGE_SIZE } from '../aiService';
import { QueryState } from '../../ui/QueryState';
import { HistoryPager } from '../HistoryPager';
import { listTime } from '../../foundation/dateText';

export function StudioHistory({
  scope,
  models,
  currentId,
  onChoose,
}: {
  scope: string;
  models: AiModel[];
  currentId: string | null;
  onChoose(id: string): void;
}) {
  const [offset, setOffset] = useState(0);
  const history = useOperationHistory(scope, offset);
  const names = new Map(models.map((model) => [model.id, model.name]));

  const page = history.data;
  let body = <QueryState query={history} className="ai-muted" loading="正在加载创作记录…" inline />;
  if (page) {
    const items = page.items ?? [];
    const more = page.total === undefined ? items.length >= OPERATION_PAGE_SIZE : offset + OPERATION_PAGE_SIZE < page.total;
    body =
      items.length === 0 && offset === 0 ? (
        <p className="ai-empty">暂无创作记录</p>
      ) : (
        <>
          <ul className="ai-history-list">
            {items.map((item) => (
              <li key={item.id}>
                <button type="button" className="ai-history-row" aria-current={item.id === currentId} onClick={() => onChoose(item.id)}>
                  <span className="ai-history-instruction">{(item.modelId && names.get(item.modelId)) || '图片创作'}</span>
                  <span className="ai-history-meta">
                    <span className={`ai-state ai-state-${item.state}`}>{operationStateLabel(item.state)}</span>
                    <span>{listTime(item.createdAt)}</span>
                  </span>
                </button>
              </li>
            ))}
          </ul>
          <HistoryPager
            label="创作记录分页"
            offset={offset}
            pageSize={OPERATION_PAGE_SIZE}
            more={more}
            previousText="上一页记录"
            nextText="下一页记录"
            onChange={setOffset}
          />
        </>
      );
  }
  return (
    <section className="ai-studio-column" aria-labelledby="ai-studio-history">
      <h3 id="ai-studio-history">图片创作记录</h3>
      {body}
    </section>
  );
}
