// "附件预览：<name>": the file itself, through fresh access addresses. Images
// and videos are shown as such, anything else in a frame that may run no
// scripts.
import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';

import { failureText } from '../foundation/failureText';
import { Dialog } from '../ui/Dialog';
import { QueryFailure } from '../ui/QueryState';
import { DownloadButton } from './DownloadButton';
import { webAddress, type MediaItem } from './mediaItem';
import { mediaApi } from './mediaService';
import './media.css';

const LOAD_ERRORS = {
  image: '图片加载失败，请重试',
  video: '当前浏览器无法播放此视频，可下载原文件查看',
  document: '预览加载失败，请重试',
};

export function AttachmentPreviewDialog({ media, onClose }: { media: MediaItem; onClose(): void }) {
  const access = useQuery({
    queryKey: ['media-access', 'preview', media.id],
    queryFn: ({ signal }) => mediaApi.access(media.id, signal),
    gcTime: 0,
    staleTime: 0,
    retry: false,
  });
  const [loadFailed, setLoadFailed] = useState(false);
  const [attempt, setAttempt] = useState(0);
  const kind = media.kind === 'image' || media.kind === 'video' ? media.kind : 'document';
  const url = access.data ? webAddress(access.data.url) : null;

  const retry = () => {
    setLoadFailed(false);
    setAttempt((n) => n + 1);
    void access.refetch();
  };

  let body;
  if (access.isPending) {
    body = <p role="status">正在加载预览…</p>;
  } else if (access.isError || loadFailed || !url) {
    const message = access.isError ? failureText(access.error, LOAD_ERRORS[kind]) : LOAD_ERRORS[kind];
    body = <QueryFailure className="preview-failure" text={message} onRetry={retry} />;
  } else if (kind === 'image') {
    body = <img key={attempt} className="preview-image" src={url} alt={media.name} onError={() => setLoadFailed(true)} />;
  } else if (kind === 'video') {
    body = <video key={attempt} className="preview-video" src={url} controls onError={() => setLoadFailed(true)} />;
  } else {
    body = <iframe key={attempt} className="preview-frame" src={url} title={media.name} sandbox="allow-same-origin" />;
  }

  return (
    <Dialog
      open
      className="preview-dialog"
      title={`附件预览：${media.name}`}
      closeLabel="关闭预览"
      onClose={onClose}
      actions={<DownloadButton media={media} />}
    >
      <div className="preview-body">{body}</div>
    </Dialog>
  );
}
