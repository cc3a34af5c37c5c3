// "删除素材": removes a media file from the library for good.
import { useState } from 'react';

import { failureText } from '../foundation/failureText';
import { DangerDialog } from '../ui/DangerDialog';
import type { MediaItem } from './mediaItem';
import { useReloadIfUnknown } from './mediaQueries';
import { mediaApi } from './mediaService';

export function DeleteMediaDialog({ media, onClose, onDeleted }: { media: MediaItem; onClose(): void; onDeleted(): void }) {
  const [error, setError] = useState<string | null>(null);
  const reloadIfUnknown = useReloadIfUnknown();

  const confirm = async () => {
    setError(null);
    try {
      await mediaApi.remove(media.id);
    } catch (failure) {
      reloadIfUnknown(failure);
      setError(failureText(failure, '删除失败，请重试'));
      return;
    }
    onDeleted();
  };

  return (
    <DangerDialog
      open
      title="删除素材"
      description={`确定删除「${media.name}」？删除后无法在素材库中恢复，引用该素材的内容将无法再加载它。`}
      confirmLabel="确认删除"
      pendingLabel="正在删除…"
      onConfirm={confirm}
      onCancel={onClose}
      error={error}
    />
  );
}
