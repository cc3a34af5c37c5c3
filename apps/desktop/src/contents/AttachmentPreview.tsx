// The small preview of an attachment: the image itself (loaded when it comes
// into view), else a mark of its kind.
import { useQuery } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';

import type { MediaItem } from '../media';
import { loadMediaURL } from './contentService';

function useInView<T extends Element>(): [React.RefObject<T | null>, boolean] {
  const ref = useRef<T>(null);
  const [seen, setSeen] = useState(false);
  useEffect(() => {
    const element = ref.current;
    if (!element || seen) return undefined;
    if (typeof IntersectionObserver === 'undefined') {
      setSeen(true);
      return undefined;
    }
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((entry) => entry.isIntersecting)) setSeen(true);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [seen]);
  return [ref, seen];
}

const KIND_MARKS: Record<string, string> = { video: '视频', image: '图片' };

export function AttachmentPreview({ media, className = 'attachment-preview' }: { media: MediaItem | null; className?: string }) {
  const [ref, seen] = useInView<HTMLSpanElement>();
  const image = media?.kind === 'image';
  const url = useQuery({
    queryKey: ['media-access', 'content-preview', media?.id],
    queryFn: ({ signal }) => loadMediaURL({ id: media?.id ?? '' }, signal),
    enabled: image && seen,
    retry: false,
  });
  const [failed, setFailed] = useState(false);
  let inner;
  if (!media) inner = <span className="attachment-kind">纯文字</span>;
  else if (!image) inner = <span className="attachment-kind">{KIND_MARKS[media.kind] ?? '文档'}</span>;
  else if (url.isError || failed) inner = <span className="attachment-failed">图片加载失败</span>;
  else if (url.data) inner = <img src={url.data} alt="" loading="lazy" onError={() => setFailed(true)} />;
  else inner = null;
  return (
    <span ref={ref} className={className}>
      {inner}
    </span>
  );
}
