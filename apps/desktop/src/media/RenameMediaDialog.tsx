// "重命名素材": a new name for a media file, keeping its extension in view.
import { useLayoutEffect, useRef, useState } from 'react';

import { failureText } from '../foundation/failureText';
import { Dialog } from '../ui/Dialog';
import type { MediaItem } from './mediaItem';
import { useReloadIfUnknown } from './mediaQueries';
import { mediaApi } from './mediaService';
import { MEDIA_NAME_LIMIT, renameAllowed, renameRefusal, stemRange } from './renameRule';
import { ErrorText } from '../ui/ErrorText';

export function RenameMediaDialog({ media, onClose, onRenamed }: { media: MediaItem; onClose(): void; onRenamed(): void }) {
  const [name, setName] = useState(media.name);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const reloadIfUnknown = useReloadIfUnknown();
  const input = useRef<HTMLInputElement>(null);

  useLayoutEffect(() => {
    const field = input.current;
    if (!field) return;
    field.focus();
    field.setSelectionRange(...stemRange(media.name));
  }, [media.name]);

  const save = async () => {
    if (saving || !renameAllowed(name, media.name)) return;
    const refusal = renameRefusal(name);
    if (refusal) {
      setError(refusal);
      return;
    }
    setSaving(true);
    setError(null);
    try {
      await mediaApi.rename(media.id, name.trim());
      onRenamed();
    } catch (failure) {
      reloadIfUnknown(failure);
      setError(failureText(failure, '重命名失败，请重试'));
      setSaving(false);
    }
  };

  return (
    <Dialog
      open
      title="重命名素材"
      description="修改素材名称，保留文件扩展名。"
      closeLabel="关闭重命名"
      busy={saving}
      onClose={onClose}
      actions={
        <>
          <button type="button" className="btn" disabled={saving} onClick={onClose}>
            取消
          </button>
          <button type="submit" form="rename-media-form" className="btn btn-primary" disabled={saving || !renameAllowed(name, media.name)}>
            {saving ? '保存中…' : '保存名称'}
          </button>
        </>
      }
    >
      <form
        id="rename-media-form"
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <label className="field">
          <span className="field-label">素材名称</span>
          <input
            ref={input}
            className="input"
            value={name}
            maxLength={MEDIA_NAME_LIMIT}
            disabled={saving}
            onChange={(event) => {
              setName(event.target.value);
              setError(null);
            }}
          />
        </label>
        {error ? <ErrorText>{error}</ErrorText> : null}
      </form>
    </Dialog>
  );
}
