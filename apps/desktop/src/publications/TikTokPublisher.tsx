// Publishing to TikTok: the media type the attachments allow, the account, its
// settings read from the platform, and the form the platform's rules ask for.
import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';

import type { ContentItem } from '../contents';
import { contentQueryKeys } from '../contents';
import { failureText } from '../foundation/failureText';
import { publicationRequestKey } from '../foundation/storage';
import type { MediaItem } from '../media';
import { Select } from '../ui/Select';
import { Switch } from '../ui/Switch';
import {
  defaultPostText,
  hasAiSources,
  SELF_ONLY,
  TIKTOK_FORM_INVALID,
  tiktokFormValid,
  tiktokMediaType,
  tiktokOptions,
  type CreatorInfo,
  type TikTokForm,
  type TikTokMediaType,
} from './channelRules';
import { TIKTOK_UNCONFIRMED } from './exactlyOnce';
import { PublishingAccount, type PublishingTarget } from './PublishingAccount';
import { orderedAttachments, PublishPreviews } from './PublishPreviews';
import { useTikTokPreview } from './publicationQueries';
import { SubmitRow } from './SubmitRow';
import { UnconfirmedNotice } from './UnconfirmedNotice';
import { usePublicationSubmission, type PublicationSubmission, type SubmissionEvents } from './usePublicationSubmission';
import { ErrorText } from '../ui/ErrorText';

const MUSIC_TERMS = 'https://www.tiktok.com/legal/page/global/music-usage-confirmation/en';
const BRAND_POLICY = 'https://www.tiktok.com/legal/page/global/bc-policy/en';

const PRIVACY_LABELS: Record<string, string> = {
  PUBLIC_TO_EVERYONE: '所有人',
  MUTUAL_FOLLOW_FRIENDS: '互相关注的好友',
  FOLLOWER_OF_CREATOR: '粉丝',
  SELF_ONLY: '仅自己',
};

export function TikTokPublisher({ content, events }: { content: ContentItem; events: SubmissionEvents }) {
  const attachments = orderedAttachments(content);
  const media = tiktokMediaType(attachments);
  if ('refusal' in media) return <p className="alert alert-warning">{media.refusal}</p>;
  return (
    <PublishingAccount providerKey="tiktok" placeholder="请选择发布账号" noAccounts="暂无可用的 TikTok 账号，请先在平台连接中完成授权。">
      {(target) => <TikTokTarget content={content} attachments={attachments} mediaType={media.mediaType} target={target} events={events} />}
    </PublishingAccount>
  );
}

interface TargetProps {
  content: ContentItem;
  attachments: MediaItem[];
  mediaType: TikTokMediaType;
  target: PublishingTarget;
  events: SubmissionEvents;
}

function TikTokTarget(props: TargetProps) {
  const { content, target, events } = props;
  const queryClient = useQueryClient();
  const key = publicationRequestKey(content.id, content.revision, target.connection.id, target.asset.id);
  const submission = usePublicationSubmission(content.id, key, {
    ...events,
    // The content changed at the service: read its new revision.
    onRefused: (status) => {
      if (status === 409) void queryClient.invalidateQueries({ queryKey: contentQueryKeys.one(content.id) });
    },
  });
  if (submission.pending) return <UnconfirmedNotice text={TIKTOK_UNCONFIRMED} submission={submission} />;
  return <TikTokSettings {...props} submission={submission} />;
}

function TikTokSettings(props: TargetProps & { submission: PublicationSubmission }) {
  const { content, target, mediaType } = props;
  const preview = useTikTokPreview(content.id, content.revision, {
    connectionId: target.connection.id,
    assetId: target.asset.id,
    mediaType,
  });
  if (preview.isPending) {
    return (
      <p className="publish-state" role="status">
        读取 TikTok 账号设置…
      </p>
    );
  }
  if (preview.isError) {
    return (
      <div className="publish-failure">
        <ErrorText>{failureText(preview.error, 'TikTok 账号设置读取失败')}</ErrorText>
        <button type="button" className="btn btn-sm" disabled={preview.isFetching} onClick={() => void preview.refetch()}>
          重新读取
        </button>
      </div>
    );
  }
  return <TikTokFormView {...props} creator={preview.data} />;
}

function TikTokFormView({
  content,
  attachments,
  mediaType,
  target,
  submission,
  creator,
}: TargetProps & { submission: PublicationSubmission; creator: CreatorInfo }) {
  const defaultText = defaultPostText(content.body, content.hashtags);
  const [form, setForm] = useState<TikTokForm>(() => ({
    mediaType,
    caption: defaultText,
    photoTitle: content.title,
    photoDescription: defaultText,
    privacyLevel: '',
    allowComment: false,
    allowDuet: false,
    allowStitch: false,
    declaration: false,
    ownBrand: false,
    partnering: false,
    aiGenerated: hasAiSources(content),
  }));
  const change = (fields: Partial<TikTokForm>) => setForm((current) => ({ ...current, ...fields }));
  const valid = tiktokFormValid(form, creator);
  const partnering = form.declaration && form.partnering;
  const selfOnly = form.privacyLevel === SELF_ONLY;
  const video = mediaType === 'video';

  const publish = () =>
    submission.submit(() => ({
      connectionId: target.connection.id,
      assetId: target.asset.id,
      expectedRevision: content.revision,
      idempotencyKey: crypto.randomUUID(),
      confirmed: true,
      options: tiktokOptions(form, creator, { title: content.title, defaultText }),
    }));

  const toggles: Array<{ field: 'allowComment' | 'allowDuet' | 'allowStitch'; label: string; locked?: boolean }> = [
    { field: 'allowComment', label: '允许评论', locked: creator.comment_disabled },
    ...(video
      ? [
          { field: 'allowDuet' as const, label: '允许合拍', locked: creator.duet_disabled },
          { field: 'allowStitch' as const, label: '允许 Stitch', locked: creator.stitch_disabled },
        ]
      : []),
  ];

  return (
    <form
      className="publish-form"
      aria-label="TikTok 发布设置"
      onSubmit={(event) => {
        event.preventDefault();
        if (valid) void publish();
      }}
    >
      <p className="publish-identity">
        发布身份：{creator.creator_nickname || creator.creator_username || ''} · 内容版本 {content.revision}
      </p>
      <PublishPreviews attachments={attachments} />
      {video ? (
        <>
          <p className="field-hint">当前账号视频时长上限：{creator.max_video_post_duration_sec ?? '—'} 秒，支持 MP4/MOV，最大 100MB。</p>
          <label className="field">
            <span className="field-label">视频文案</span>
            <textarea className="input" rows={5} value={form.caption} onChange={(event) => change({ caption: event.target.value })} />
          </label>
        </>
      ) : (
        <>
          <label className="field">
            <span className="field-label">图文标题</span>
            <input className="input" value={form.photoTitle} onChange={(event) => change({ photoTitle: event.target.value })} />
          </label>
          <label className="field">
            <span className="field-label">图文描述</span>
            <textarea
              className="input"
              rows={5}
              value={form.photoDescription}
              onChange={(event) => change({ photoDescription: event.target.value })}
            />
          </label>
        </>
      )}
      <Select
        label="可见范围"
        value={form.privacyLevel || null}
        placeholder="请选择可见范围"
        options={(creator.privacy_level_options ?? []).map((key) => ({
          value: key,
          label: PRIVACY_LABELS[key] ?? key,
          disabled: key === SELF_ONLY && partnering,
        }))}
        onChange={(privacyLevel) => change({ privacyLevel })}
      />
      <div className="publish-checks">
        {toggles.map(({ field, label, locked }) => (
          <label key={field} className="publish-check">
            <input
              type="checkbox"
              checked={form[field] && !locked}
              disabled={locked === true}
              onChange={(event) => change({ [field]: event.target.checked })}
            />
            {label}
            {locked ? '（账号已禁用）' : ''}
          </label>
        ))}
      </div>

      <fieldset className="publish-declaration">
        <legend>商业内容声明</legend>
        <div className="publish-declaration-question">
          <span>这条内容是否包含品牌、产品或服务推广？</span>
          <Switch label="商业内容声明" checked={form.declaration} onChange={(declaration) => change({ declaration })} />
        </div>
        {form.declaration ? (
          <>
            <p className="field-hint">请选择推广类型，可多选。</p>
            <label className="publish-check">
              <input type="checkbox" checked={form.ownBrand} onChange={(event) => change({ ownBrand: event.target.checked })} />
              <span>
                推广自己的品牌
                <span className="field-hint">推广本人或自有业务，发布后标记为“推广内容”。</span>
              </span>
            </label>
            <label className="publish-check">
              <input
                type="checkbox"
                checked={form.partnering}
                disabled={selfOnly}
                onChange={(event) => change({ partnering: event.target.checked })}
              />
              <span>
                与其他品牌合作
                <span className="field-hint">推广第三方品牌，发布后标记为“付费合作”。</span>
              </span>
            </label>
            {selfOnly ? <p className="field-hint">品牌合作内容不能仅自己可见，请先调整上方的可见范围。</p> : null}
            <p className="publish-declaration-result">
              {partnering ? '发布后标识：付费合作' : form.ownBrand ? '发布后标识：推广内容' : '至少选择一种推广类型后才能发布。'}
            </p>
          </>
        ) : null}
      </fieldset>

      <label className="publish-check">
        <input type="checkbox" checked={form.aiGenerated} onChange={(event) => change({ aiGenerated: event.target.checked })} />
        包含 AI 生成内容
      </label>

      <p className="publish-terms">
        发布即表示你同意 TikTok{' '}
        <a href={MUSIC_TERMS} target="_blank" rel="noopener noreferrer">
          音乐使用确认
        </a>
        {partnering ? (
          <>
            及{' '}
            <a href={BRAND_POLICY} target="_blank" rel="noopener noreferrer">
              品牌内容政策
            </a>
          </>
        ) : null}
        。
      </p>
      {!valid ? (
        <p className="alert alert-warning" role="alert">
          {TIKTOK_FORM_INVALID}
        </p>
      ) : null}
      <SubmitRow submission={submission} valid={valid} />
    </form>
  );
}
