// The attachments of a content in their order: preview, name, size, type,
// cover and AI marks, and the writer's actions.
import type { MediaItem } from '../media';
import { AttachmentPreview } from './AttachmentPreview';
import { attachmentSizeText } from './contentItem';

export interface AttachmentListProps {
  mediaIds: string[];
  mediaById: Map<string, MediaItem>;
  coverId: string;
  writer: boolean;
  onPreview(media: MediaItem): void;
  onMove(mediaId: string, step: -1 | 1): void;
  onCover(mediaId: string | null): void;
  onRemove(mediaId: string): void;
  /** Opens the AI writing panel with this image to edit. */
  onAiEdit?(media: MediaItem): void;
}

export function AttachmentList({
  mediaIds,
  mediaById,
  coverId,
  writer,
  onPreview,
  onMove,
  onCover,
  onRemove,
  onAiEdit,
}: AttachmentListProps) {
  return (
    <ol className="attachment-list">
      {mediaIds.map((mediaId, index) => {
        const media = mediaById.get(mediaId);
        const name = media?.name ?? '素材不可用';
        return (
          <li key={mediaId} className="attachment-row">
            <button
              type="button"
              className="attachment-thumb"
              aria-label={`预览 ${name}`}
              disabled={!media}
              onClick={() => media && onPreview(media)}
            >
              <AttachmentPreview media={media ?? null} />
            </button>
            <div className="attachment-text">
              <span className="attachment-name">{name}</span>
              <span className="attachment-meta">
                {media ? `${attachmentSizeText(media.size)} · ${media.mimeType}` : ''}
                {mediaId === coverId ? ' · 封面' : ''}
                {media?.sourceType === 'ai_generation' ? ' · AI 生成' : ''}
              </span>
            </div>
            {writer ? (
              <div className="attachment-actions">
                {index > 0 ? (
                  <button type="button" className="btn btn-sm btn-ghost" aria-label={`上移 ${name}`} onClick={() => onMove(mediaId, -1)}>
                    上移
                  </button>
                ) : null}
                {index < mediaIds.length - 1 ? (
                  <button type="button" className="btn btn-sm btn-ghost" aria-label={`下移 ${name}`} onClick={() => onMove(mediaId, 1)}>
                    下移
                  </button>
                ) : null}
                {media?.kind === 'image' && onAiEdit ? (
                  <button type="button" className="btn btn-sm" aria-label={`AI 修改 ${name}`} onClick={() => onAiEdit(media)}>
                    AI 修改
                  </button>
                ) : null}
                {media?.kind === 'image' ? (
                  <button type="button" className="btn btn-sm" onClick={() => onCover(mediaId === coverId ? null : mediaId)}>
                    {mediaId === coverId ? '取消封面' : '设为封面'}
                  </button>
                ) : null}
                <button type="button" className="btn btn-sm btn-ghost" aria-label={`移除 ${name}`} onClick={() => onRemove(mediaId)}>
                  移除
                </button>
              </div>
            ) : null}
          </li>
        );
      })}
    </ol>
  );
}
