// "生成记录": this content's generations, 30 a page, newest first; choosing
// one shows it in the result view.
import { useState } from 'react';

import { generationStateLabel } from '../aiRecords';
import { useGenerationHistory } from '../aiQueries';
import { GENERATION_PAGE_SIZE } from '../aiService';
import { QueryState } from '../../ui/QueryState';
import { HistoryPager } from '../HistoryPager';
import { listTime } from '../../foundation/dateText';

export function GenerationHistory({ scope, contentId, onChoose }: { scope: string; contentId: string | null; onChoose(id: string): void }) {
  const [offset, setOffset] = useState(0);
  const history = useGenerationHistory(scope, contentId, offset);

  if (!history.data) return <QueryState query={history} className="ai-muted" loading="正在加载生成记录…" inline />;
  const items = history.data.items ?? [];
  if (items.length === 0 && offset === 0) return <p className="ai-empty">还没有生成记录，写下要求开始创作。</p>;
  return (
    <div className="ai-history">
      <ul className="ai-history-list">
        {items.map((item) => (
          <li key={item.id}>
            <button type="button" className="ai-history-row" onClick={() => onChoose(item.id)}>
              <span className="ai-history-instruction">{item.instruction ?? ''}</span>
              <span className="ai-history-meta">
                <span>{item.modelName ?? ''}</span>
                <span className={`ai-state ai-state-${item.state}`}>{generationStateLabel(item.state)}</span>
                <span>{listTime(item.createdAt)}</span>
              </span>
            </button>
          </li>
        ))}
      </ul>
      <HistoryPager
        label="生成记录分页"
        offset={offset}
        pageSize={GENERATION_PAGE_SIZE}
        more={items.length >= GENERATION_PAGE_SIZE}
        previousText="上一页"
        nextText="下一页"
        onChange={setOffset}
      />
    </div>
  );
}
