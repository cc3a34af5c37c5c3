// The attachments as the post will show them, in their publishing order.
import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';

import { loadMediaURL } from '../contents';
import type { MediaItem } from '../media';

const FAILED = '预览加载失败，请返回内容详情检查附件';

function Preview({ media }: { media: MediaItem }) {
  const url = useQuery({
    queryKey: ['media-access', 'publish-preview', media.id],
    queryFn: ({ signal }) => loadMediaURL(media, signal),
    retry: false,
  });
  const [failed, setFailed] = useState(false);
  if (url.isError || failed) return <span className="publish-preview-state">{FAILED}</span>;
  if (!url.data) return <span className="publish-preview-state">加载预览…</span>;
  if (media.kind === 'video') {
    return <video src={url.data} preload="metadata" controls muted onError={() => setFailed(true)} aria-label={media.name} />;
  }
  return <img src={url.data} alt={media.name} onError={() => setFailed(true)} />;
}

export function PublishPreviews({ attachments }: { attachments: MediaItem[] }) {
  return (
    <ol className="publish-previews" aria-label="发布预览">
      {attachments.map((media) => (
        <li key={media.id} className="publish-preview">
          <Preview media={media} />
        </li>
      ))}
    </ol>
  );
}

/** A content's attachments in "mediaIds" order. */
export function orderedAttachments(content: { mediaIds: string[]; media: MediaItem[] }): MediaItem[] {
  const byId = new Map(content.media.map((media) => [media.id, media]));
  return content.mediaIds.map((id) => byId.get(id)).filter((media): media is MediaItem => media !== undefined);
}
