// "生成结果": the shown generation's state, its cancel while queued, and its
// text or pictures with the ways to apply them.
import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';

import type { AiImage, AiText } from '../../contents';
import type { MediaItem } from '../../media';
import { generationStateLabel, type DocumentContext } from '../aiRecords';
import { useGeneration, aiQueryKeys } from '../aiQueries';
import { aiApi } from '../aiService';
import { draftTexts, inputContext } from '../applyRules';
import { QueryState } from '../../ui/QueryState';
import { aiFailureText } from '../submission';
import type { Notice } from './notice';
import { ResultImages } from './ResultImages';
import { TextResult } from './TextResult';

export interface GenerationResultViewProps {
  scope: string;
  contentId: string | null;
  generationId: string;
  document: DocumentContext;
  attachedIds: readonly string[];
  media: ReadonlyMap<string, MediaItem>;
  disabled: boolean;
  onApplyTexts(texts: AiText[]): void;
  onDraftApplied(): void;
  onAddImage(image: AiImage): void;
  onImporting(importing: boolean): void;
}

const STATE_NOTES: Record<string, string> = {
  running: '正在生成，可以继续编辑或关闭面板，稍后从记录查看。',
  uncertain: '这次生成暂未完成，稍后可在生成记录中查看。',
  failed: '生成失败。可调整要求后重新生成。',
};

export function GenerationResultView(props: GenerationResultViewProps) {
  const { scope, generationId } = props;
  const queryClient = useQueryClient();
  const generation = useGeneration(scope, generationId);
  const [notice, setNotice] = useState<Notice | null>(null);
  const [cancelling, setCancelling] = useState(false);

  const cancel = async () => {
    setCancelling(true);
    setNotice(null);
    try {
      await aiApi.cancelGeneration(generationId);
    } catch (error) {
      setNotice({ text: aiFailureText(error), error: true });
    } finally {
      setCancelling(false);
      void generation.refetch();
      void queryClient.invalidateQueries({ queryKey: aiQueryKeys.generations(scope, props.contentId) });
    }
  };

  if (!generation.data) return <QueryState query={generation} className="ai-muted" loading="正在加载生成结果…" inline />;
  const record = generation.data;
  const result = record.operation?.result;
  const images = result?.images ?? [];
  const succeeded = record.state === 'succeeded';
  const sourceId = typeof record.input?.sourceMediaId === 'string' ? record.input.sourceMediaId : null;
  const text = record.draft ? draftTexts(record.draft) : { title: '', body: result?.text ?? '', hashtags: [] };

  return (
    <div className="ai-result">
      <header className="ai-result-header">
        <h3>生成结果</h3>
        <span className={`ai-state ai-state-${record.state}`}>{generationStateLabel(record.state)}</span>
      </header>
      {record.instruction ? <p className="ai-muted ai-instruction">{record.instruction}</p> : null}
      {record.state === 'queued' ? (
        <button type="button" className="btn btn-sm" disabled={cancelling} onClick={() => void cancel()}>
          取消排队
        </button>
      ) : null}
      {STATE_NOTES[record.state] ? <p className="ai-muted">{STATE_NOTES[record.state]}</p> : null}
      {notice ? (
        <p className={notice.error ? 'alert alert-error' : 'ai-notice'} role={notice.error ? 'alert' : 'status'}>
          {notice.text}
        </p>
      ) : null}
      {succeeded && record.mode !== 'image' && (record.draft || text.body) ? (
        <TextResult
          key={record.id}
          generationId={record.id}
          generated={text}
          structured={Boolean(record.draft)}
          context={inputContext(record)}
          document={props.document}
          disabled={props.disabled}
          onApplyTexts={props.onApplyTexts}
          onDraftApplied={props.onDraftApplied}
          onNotice={setNotice}
        />
      ) : null}
      {succeeded && images.length > 0 ? (
        <ResultImages
          scope={scope}
          generationId={record.id}
          images={images}
          sourceId={sourceId}
          sourceName={(sourceId && props.media.get(sourceId)?.name) || '原图'}
          attachedIds={props.attachedIds}
          disabled={props.disabled}
          onAddImage={props.onAddImage}
          onImporting={props.onImporting}
          onNotice={setNotice}
        />
      ) : null}
    </div>
  );
}
