// The media library's AI image studio: a dialog that generates images, or
// edits one library image, through the service; the results are saved to the
// library by the service. Writers get the form; everyone sees the current
// task and the history.
import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';

import { mediaQueryKeys, type ImageStudioProps } from '../../media';
import { Dialog } from '../../ui/Dialog';
import type { ImageOperation } from '../aiRecords';
import { aiQueryKeys, useFinished, useModels, useOperation } from '../aiQueries';
import { activeOperation } from '../aiStorage';
import { modelsOf } from '../options';
import { SourceImage } from '../SourceImage';
import { CurrentTask } from './CurrentTask';
import { StudioForm } from './StudioForm';
import { StudioHistory } from './StudioHistory';
import { useStudioSubmission } from './useStudioSubmission';
import '../ai.css';

export function ImageStudio({ scope, source, writer, onClose }: ImageStudioProps) {
  const queryClient = useQueryClient();
  const [currentId, setCurrentId] = useState(() => activeOperation.read(scope));
  const models = useModels(scope);
  const imageModels = models.data ? modelsOf(models.data, 'image') : undefined;
  const current = useOperation(scope, currentId);
  useFinished(current.data?.state, () => {
    void queryClient.invalidateQueries({ queryKey: mediaQueryKeys.all });
    void queryClient.invalidateQueries({ queryKey: aiQueryKeys.operations(scope) });
  });

  const choose = (id: string) => {
    activeOperation.write(scope, id);
    setCurrentId(id);
  };

  const submission = useStudioSubmission(scope, (operation: ImageOperation) => {
    queryClient.setQueryData(aiQueryKeys.operation(scope, operation.id), operation);
    choose(operation.id);
    void queryClient.invalidateQueries({ queryKey: aiQueryKeys.operations(scope) });
  });

  return (
    <Dialog
      open
      className="ai-studio"
      title={source ? 'AI 编辑图片' : 'AI 生成图片'}
      closeLabel="关闭图片工作台"
      onClose={onClose}
      description={source ? `${source.name} · 修改后保存为新素材` : undefined}
    >
      <div className="ai-studio-body">
        <div className="ai-studio-column">
          {source ? (
            <div className="ai-source">
              <span className="field-label">原图：{source.name}</span>
              <SourceImage
                scope={scope}
                mediaId={source.id}
                name={source.name}
                loadingText="正在加载原图…"
                failedText="原图加载失败"
                retry
              />
            </div>
          ) : null}
          {writer ? (
            <StudioForm
              models={imageModels}
              modelsError={models.error}
              onRetryModels={() => void models.refetch()}
              sourceId={source?.id ?? null}
              pending={submission.pending}
              submitting={submission.submitting}
              error={submission.error}
              onSubmit={(fresh) => void submission.submit(fresh)}
            />
          ) : null}
        </div>
        <div className="ai-studio-column">
          {currentId ? (
            <CurrentTask operation={current.data} loadError={current.error} writer={writer} onReload={() => void current.refetch()} />
          ) : null}
          <StudioHistory scope={scope} models={imageModels ?? []} currentId={currentId} onChoose={choose} />
        </div>
      </div>
    </Dialog>
  );
}
