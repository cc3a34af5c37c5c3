// Publishing to Instagram: a single JPEG, a carousel of JPEGs or a Reels video,
// through an identity allowed to publish that kind.
import { useState } from 'react';

import type { ContentItem } from '../contents';
import { publicationRequestKey } from '../foundation/storage';
import type { MediaItem } from '../media';
import { CAPTION_LIMIT, codePointLength, defaultPostText, instagramHeading, instagramKind, type InstagramKind } from './channelRules';
import { instagramCapabilityRefusal } from './connections';
import { INSTAGRAM_UNCONFIRMED } from './exactlyOnce';
import { PublishingAccount, type PublishingTarget } from './PublishingAccount';
import { orderedAttachments, PublishPreviews } from './PublishPreviews';
import { SubmitRow } from './SubmitRow';
import { UnconfirmedNotice } from './UnconfirmedNotice';
import { usePublicationSubmission, type PublicationSubmission, type SubmissionEvents } from './usePublicationSubmission';

export function InstagramPublisher({ content, events }: { content: ContentItem; events: SubmissionEvents }) {
  const attachments = orderedAttachments(content);
  const format = instagramKind(attachments);
  if ('refusal' in format) return <p className="alert alert-warning">{format.refusal}</p>;
  return (
    <PublishingAccount
      providerKey="instagram"
      placeholder="请选择 Instagram 账号"
      noAccounts="暂无可用的 Instagram 账号，请先在平台连接中授权企业或创作者账号。"
    >
      {(target) => {
        const refusal = instagramCapabilityRefusal(target.asset, format.kind);
        if (refusal !== null) return <p className="alert alert-warning">{refusal}</p>;
        return <InstagramTarget content={content} attachments={attachments} kind={format.kind} target={target} events={events} />;
      }}
    </PublishingAccount>
  );
}

interface TargetProps {
  content: ContentItem;
  attachments: MediaItem[];
  kind: InstagramKind;
  target: PublishingTarget;
  events: SubmissionEvents;
}

function InstagramTarget(props: TargetProps) {
  const { content, target, events } = props;
  const key = publicationRequestKey(content.id, content.revision, target.connection.id, target.asset.id, 'instagram');
  const submission = usePublicationSubmission(content.id, key, events);
  if (submission.pending) return <UnconfirmedNotice text={INSTAGRAM_UNCONFIRMED} submission={submission} />;
  return <InstagramForm {...props} submission={submission} />;
}

function InstagramForm({ content, attachments, kind, target, submission }: TargetProps & { submission: PublicationSubmission }) {
  const [caption, setCaption] = useState(() => defaultPostText(content.body, content.hashtags));
  const [shareToFeed, setShareToFeed] = useState(true);
  const length = codePointLength(caption);
  const valid = length <= CAPTION_LIMIT;
  const reels = kind === 'reels';

  const publish = () =>
    submission.submit(() => ({
      providerKey: 'instagram',
      connectionId: target.connection.id,
      assetId: target.asset.id,
      expectedRevision: content.revision,
      idempotencyKey: crypto.randomUUID(),
      confirmed: true,
      options: { mediaType: kind, caption, shareToFeed },
    }));

  return (
    <form
      className="publish-form"
      aria-label="Instagram 发布设置"
      onSubmit={(event) => {
        event.preventDefault();
        if (valid) void publish();
      }}
    >
      <p className="publish-identity">{instagramHeading(kind, attachments.length)}</p>
      <PublishPreviews attachments={attachments} />
      <label className="field">
        <span className="field-label">正文</span>
        <textarea className="input" rows={6} value={caption} onChange={(event) => setCaption(event.target.value)} />
        <span className={valid ? 'field-hint' : 'field-hint publish-over-limit'}>
          {length} / {CAPTION_LIMIT} 字符 · 标签请写在正文中
        </span>
      </label>
      {reels ? (
        <label className="publish-check">
          <input type="checkbox" checked={shareToFeed} onChange={(event) => setShareToFeed(event.target.checked)} />
          同时分享到动态
        </label>
      ) : null}
      <p className="field-hint">
        {reels
          ? '视频需为 3 秒至 15 分钟的 MP4/MOV，Instagram 会检查编码和画面规格。'
          : '图片宽高比需在 4:5 至 1.91:1 之间，轮播按上方素材顺序发布。'}
      </p>
      <SubmitRow submission={submission} valid={valid} />
    </form>
  );
}
