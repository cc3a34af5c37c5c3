// "图片创作记录": the library's image operations, 50 a page, newest first;
// choosing one makes it the current task.
import { useState } from "react";

import { shortTime } from "../../contents";
import { operationStateLabel, type AiModel } from "../aiRecords";
import { useOperationHistory } from "../aiQueries";
import { OPERATION_PAGE_SIZE } from "../aiService";
import { aiFailureText } from "../submission";

export function StudioHistory({ scope, models, currentId, onChoose }: { scope: string; models: AiModel[]; currentId: string | null; onChoose(id: string): void }) {
  const [offset, setOffset] = useState(0);
  const history = useOperationHistory(scope, offset);
  const names = new Map(models.map((model) => [model.id, model.name]));

  let body;
  if (history.isPending) {
    body = (
      <p className="ai-muted" role="status">
        正在加载创作记录…
      </p>
    );
  } else if (history.isError && !history.data) {
    body = (
      <div className="alert alert-error" role="alert">
        <span>{aiFailureText(history.error)}</span>
        <button type="button" className="btn btn-sm" onClick={() => void history.refetch()}>
          重试
        </button>
      </div>
    );
  } else if ((history.data.items ?? []).length === 0 && offset === 0) {
    body = <p className="ai-empty">暂无创作记录</p>;
  } else {
    const items = history.data.items ?? [];
    const total = history.data.total;
    const more = total === undefined ? items.length >= OPERATION_PAGE_SIZE : offset + OPERATION_PAGE_SIZE < total;
    body = (
      <>
        <ul className="ai-history-list">
          {items.map((item) => (
            <li key={item.id}>
              <button type="button" className="ai-history-row" aria-current={item.id === currentId} onClick={() => onChoose(item.id)}>
                <span className="ai-history-instruction">{(item.modelId && names.get(item.modelId)) || "图片创作"}</span>
                <span className="ai-history-meta">
                  <span className={`ai-state ai-state-${item.state}`}>{operationStateLabel(item.state)}</span>
                  <span>{shortTime(item.createdAt)}</span>
                </span>
              </button>
            </li>
          ))}
        </ul>
        <nav className="ai-pager" aria-label="创作记录分页">
          <button type="button" className="btn btn-sm" disabled={offset === 0} onClick={() => setOffset(Math.max(0, offset - OPERATION_PAGE_SIZE))}>
            上一页记录
          </button>
          <button type="button" className="btn btn-sm" disabled={!more} onClick={() => setOffset(offset + OPERATION_PAGE_SIZE)}>
            下一页记录
          </button>
        </nav>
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
