// "当前任务": the operation the studio follows, its cancel while queued and
// its saved pictures with their downloads.
import { useState } from 'react';

import { DownloadButton } from '../../media';
import { operationStateLabel, type ImageOperation } from '../aiRecords';
import { aiApi } from '../aiService';
import { resultFileName } from '../options';
import { RetryAlert } from '../../ui/QueryState';
import { aiFailureText } from '../submission';
import { WebImage } from '../WebImage';
import { ErrorText } from '../../ui/ErrorText';

export interface CurrentTaskProps {
  operation: ImageOperation | undefined;
  loadError: unknown;
  writer: boolean;
  onReload(): void;
}

export function CurrentTask({ operation, loadError, writer, onReload }: CurrentTaskProps) {
  const [cancelError, setCancelError] = useState<string | null>(null);
  const [cancelling, setCancelling] = useState(false);

  const cancel = async (id: string) => {
    setCancelling(true);
    setCancelError(null);
    try {
      await aiApi.cancelOperation(id);
    } catch (error) {
      setCancelError(aiFailureText(error));
    } finally {
      setCancelling(false);
      onReload();
    }
  };

  let body;
  if (!operation && loadError) {
    body = <RetryAlert text={aiFailureText(loadError)} onRetry={onReload} retryLabel="重试查询" />;
  } else if (!operation) {
    body = (
      <p className="ai-muted" role="status">
        正在查询任务…
      </p>
    );
  } else {
    const images = operation.state === 'succeeded' ? (operation.result?.images ?? []) : [];
    body = (
      <>
        <div className="ai-result-header">
          <span className={`ai-state ai-state-${operation.state}`}>{operationStateLabel(operation.state)}</span>
          {writer && operation.state === 'queued' ? (
            <button type="button" className="btn btn-sm" disabled={cancelling} onClick={() => void cancel(operation.id)}>
              取消排队
            </button>
          ) : null}
        </div>
        {cancelError ? <ErrorText>{cancelError}</ErrorText> : null}
        {loadError ? <RetryAlert text={aiFailureText(loadError)} onRetry={onReload} retryLabel="重试查询" /> : null}
        {operation.state === 'uncertain' ? <p className="ai-muted">任务结果待确认，请稍后查询；不要重复提交。</p> : null}
        {operation.state === 'failed' ? (
          <p className="alert alert-error" role="status">
            生成失败，请调整要求后重试。{operation.errorCode ? `（${operation.errorCode}）` : ''}
          </p>
        ) : null}
        {images.length > 0 ? (
          <>
            <p className="ai-notice">图片已保存到素材库。</p>
            <div className="ai-result-grid">
              {images.map((image, index) => {
                const name = resultFileName(operation.id, image.mime);
                return (
                  <figure key={index} className="ai-figure">
                    <WebImage url={image.url} alt={`结果 ${index + 1}`} />
                    {image.mediaId ? (
                      <DownloadButton media={{ id: image.mediaId, kind: 'image', name, size: 0, mimeType: image.mime ?? 'image/png' }} />
                    ) : null}
                  </figure>
                );
              })}
            </div>
          </>
        ) : null}
      </>
    );
  }
  return (
    <section className="ai-studio-column" aria-labelledby="ai-current-task">
      <h3 id="ai-current-task">当前任务</h3>
      {body}
    </section>
  );
}
