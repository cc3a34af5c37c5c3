// One card of the library: thumbnail, source label, name, size, dimensions,
// creation time and the actions.
import { useState } from 'react';

import { ActionMenu } from '../ui/ActionMenu';
import { DownloadButton } from './DownloadButton';
import { editableImage, webAddress, type MediaItem } from './mediaItem';
import { useCardAccess } from './mediaQueries';
import { mediaSizeText } from './mediaSize';
import { detailTime } from '../foundation/dateText';

const KIND_ICONS: Record<string, string> = { video: '视频', document: 'PDF' };

/** The thumbnail: opens the preview; after a failed load it offers a retry instead. */
function Thumbnail({ media, scope, onPreview }: { media: MediaItem; scope: string; onPreview(): void }) {
  const image = media.kind === 'image';
  const access = useCardAccess(scope, media.id, image);
  const [failed, setFailed] = useState(false);
  const url = access.data ? webAddress(access.data.url) : null;
  if (image && (access.isError || failed || (access.data && !url))) {
    const retry = () => {
      setFailed(false);
      void access.refetch();
    };
    return (
      <button type="button" className="media-thumb media-thumb-failed" onClick={retry}>
        预览加载失败，重试
      </button>
    );
  }
  let picture;
  if (!image) picture = <span className={`media-kind-icon media-kind-${media.kind}`}>{KIND_ICONS[media.kind] ?? '文件'}</span>;
  else if (url) picture = <img src={url} alt="" loading="lazy" onError={() => setFailed(true)} />;
  else picture = <span className="media-thumb-loading" aria-hidden="true" />;
  return (
    <button type="button" className="media-thumb" aria-label={`预览 ${media.name}`} onClick={onPreview}>
      {picture}
    </button>
  );
}

export interface MediaCardProps {
  media: MediaItem;
  scope: string;
  writer: boolean;
  onPreview(): void;
  onRename(): void;
  onDelete(): void;
  /** Opens the AI image studio with this image. */
  onAiEdit(): void;
}

export function MediaCard({ media, scope, writer, onPreview, onRename, onDelete, onAiEdit }: MediaCardProps) {
  const size = [mediaSizeText(media.size)];
  if (media.width && media.height) size.push(`${media.width} × ${media.height}`);
  return (
    <li className="grid-card media-card">
      <Thumbnail media={media} scope={scope} onPreview={onPreview} />
      <div className="media-card-body">
        <span className={`media-source media-source-${media.sourceType === 'ai_generation' ? 'ai' : 'manual'}`}>
          {media.sourceType === 'ai_generation' ? 'AI 生成' : '手动上传'}
        </span>
        <p className="media-name" title={media.name}>
          {media.name}
        </p>
        <p className="media-meta">{size.join(' · ')}</p>
        <p className="media-meta">{detailTime(media.createdAt)}</p>
      </div>
      <div className="media-card-actions">
        <DownloadButton media={media} />
        {writer && media.kind === 'image' ? (
          <button
            type="button"
            className="btn btn-sm"
            disabled={!editableImage(media)}
            title={editableImage(media) ? '使用 AI 修改图片' : '支持不超过 10 MB 的 PNG、JPEG、WebP 图片'}
            onClick={onAiEdit}
          >
            AI 编辑
          </button>
        ) : null}
        {writer ? (
          <ActionMenu
            label="更多操作"
            actions={[
              { label: '重命名', onSelect: onRename },
              { label: '删除', danger: true, onSelect: onDelete },
            ]}
          />
        ) : null}
      </div>
    </li>
  );
}
