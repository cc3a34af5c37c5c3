// "删除素材": removes a media file from the library for good.
import { useState } from 'react';

import { failureText } from '../foundation/failureText';
import { Dialog } from '../ui/Dialog';
import { DangerIcon } from '../ui/icons';
import '../ui/DangerDialog.css';
import type { MediaItem } from './mediaItem';
import { mediaApi } from './mediaService';

export function DeleteMediaDialog({ media, onClose, onDeleted }: { media: MediaItem; onClose(): void; onDeleted(): void }) {
  const [deleting, setDeleting] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const confirm = async () => {
    setDeleting(true);
    setError(null);
    try {
      await mediaApi.remove(media.id);
      onDeleted();
    } catch (failure) {
      setError(failureText(failure, '删除失败，请重试'));
      setDeleting(false);
    }
  };

  return (
    <Dialog
      open
      role="alertdialog"
      className="danger-dialog"
      icon={<DangerIcon />}
      title="删除素材"
      description={`确定删除「${media.name}」？删除后无法在素材库中恢复，引用该素材的内容将无法再加载它。`}
      busy={deleting}
      onClose={onClose}
      actions={
        <>
          <button type="button" className="btn" disabled={deleting} onClick={onClose} data-autofocus>
            取消
          </button>
          <button type="button" className="btn btn-danger" disabled={deleting} onClick={() => void confirm()}>
            {deleting ? '正在删除…' : '确认删除'}
          </button>
        </>
      }
    >
      {error ? (
        <p className="alert alert-error" role="alert">
          {error}
        </p>
      ) : null}
    </Dialog>
  );
}
