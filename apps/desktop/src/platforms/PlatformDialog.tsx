// The add/edit dialog of a catalogue platform: name (fixed when editing), an
// optional start address and an optional icon uploaded to the media library.
// A save whose answer never came may have been stored: the dialog then says
// so and offers no second save, and the catalogue is read again.
import { useEffect, useRef, useState } from 'react';

import { RepickedUpload, uploadMedia } from '../media';
import { Dialog } from '../ui/Dialog';
import { acceptableIcon, ICON_REFUSED, isSavableUrl, NAME_LIMIT, URL_LIMIT, type Platform } from '../api/records/platformCatalog';
import { useSavePlatform } from './catalogQueries';
import { PlatformIcon } from './PlatformIcon';
import { ErrorText } from '../ui/ErrorText';
import { errorMessage } from '../foundation/errorMessage';
import { UnknownOutcome } from '../api/unknownOutcome';

export interface PlatformDialogProps {
  /** Null to add a platform. */
  platform: Platform | null;
  initialName?: string;
  onClose(): void;
  onSaved(name: string): void;
}

export function PlatformDialog({ platform, initialName = '', onClose, onSaved }: PlatformDialogProps) {
  const editing = platform !== null;
  const [name, setName] = useState(platform?.name ?? initialName.trim());
  const [url, setUrl] = useState(platform?.url ?? '');
  const [icon, setIcon] = useState(platform?.icon ?? '');
  const [progress, setProgress] = useState<number | null>(null);
  const [error, setError] = useState<string | null>(null);
  /** The last save may have been stored: saving again could store a second one. */
  const [unknownSave, setUnknownSave] = useState(false);
  const upload = useRef<AbortController | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const [repicked] = useState(() => new RepickedUpload());
  const save = useSavePlatform(editing);

  // Closing the dialog stops a running upload.
  useEffect(() => () => upload.current?.abort(), []);

  const uploading = progress !== null;
  const busy = uploading || save.isPending;
  const urlValid = isSavableUrl(url);
  const savable = name.trim() !== '' && urlValid && !busy && !unknownSave;

  const pickIcon = async (file: File | undefined) => {
    if (!file) return;
    setError(null);
    if (!acceptableIcon(file)) {
      setError(ICON_REFUSED);
      return;
    }
    const controller = new AbortController();
    upload.current = controller;
    setProgress(0);
    try {
      const media = await uploadMedia(file, setProgress, controller.signal, repicked.mediaIdFor(file));
      repicked.finished();
      if (media.kind !== 'image') setError('请选择图片文件');
      else setIcon(`media:${media.id}`);
    } catch (failure) {
      if (!controller.signal.aborted) setError(errorMessage(failure));
    } finally {
      if (upload.current === controller) upload.current = null;
      setProgress(null);
    }
  };

  const submit = async () => {
    if (!savable) return;
    setError(null);
    try {
      const saved = await save.mutateAsync({ name, icon, url });
      onSaved(saved.name);
    } catch (failure) {
      setUnknownSave(failure instanceof UnknownOutcome);
      setError(errorMessage(failure));
    }
  };

  return (
    <Dialog
      open
      title={editing ? '编辑平台' : '添加平台'}
      description="添加到团队平台列表，供浏览器账号和自动化脚本共同使用。"
      onClose={onClose}
      busy={busy}
      className="platform-dialog"
      actions={
        <>
          <button type="button" className="btn" onClick={onClose} disabled={busy}>
            取消
          </button>
          <button type="button" className="btn btn-primary" onClick={() => void submit()} disabled={!savable}>
            {save.isPending ? '保存中…' : editing ? '保存修改' : '添加平台'}
          </button>
        </>
      }
    >
      <form
        className="platform-form"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <label className="field">
          <span className="field-label">平台名称</span>
          <input
            className="input"
            value={name}
            required
            maxLength={NAME_LIMIT}
            readOnly={editing}
            placeholder="例如：小红书"
            onChange={(event) => setName(event.target.value)}
            data-autofocus
          />
        </label>
        <label className="field">
          <span className="field-label">
            网址 <span className="field-tag">（可选）</span>
          </span>
          <input
            className="input"
            type="url"
            value={url}
            maxLength={URL_LIMIT}
            placeholder="https://www.example.com"
            aria-invalid={!urlValid}
            onChange={(event) => setUrl(event.target.value)}
          />
          {!urlValid ? <span className="field-hint field-hint-error">网址需以 http:// 或 https:// 开头</span> : null}
        </label>
        <div className="field">
          <span className="field-label">
            平台图标 <span className="field-tag">（可选）</span>
          </span>
          <div className="platform-icon-field">
            <span className="platform-icon-preview">
              <PlatformIcon icon={icon} size={32} />
            </span>
            <input
              ref={fileInput}
              className="visually-hidden"
              type="file"
              accept="image/png,image/jpeg,image/webp"
              aria-label="平台图标文件"
              onChange={(event) => {
                const file = event.target.files?.[0];
                event.target.value = '';
                void pickIcon(file);
              }}
            />
            <button type="button" className="btn btn-sm" disabled={busy} onClick={() => fileInput.current?.click()}>
              {uploading ? `上传中 ${progress}%` : icon ? '更换图片' : '点击上传图片'}
            </button>
            {icon && !uploading ? (
              <button type="button" className="btn btn-sm btn-ghost" disabled={busy} onClick={() => setIcon('')}>
                移除
              </button>
            ) : null}
          </div>
          <span className="field-hint">PNG、JPG、WebP，最大 2 MB</span>
          {uploading ? (
            <span className="field-hint" role="status">
              正在上传图片…
            </span>
          ) : null}
        </div>
        {error ? <ErrorText>{error}</ErrorText> : null}
      </form>
    </Dialog>
  );
}
