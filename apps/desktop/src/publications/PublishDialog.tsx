// "发布内容": one content in its current revision to one account of a channel.
import { useMemo, useState } from 'react';

import type { ContentItem } from '../contents';
import { Dialog } from '../ui/Dialog';
import { Select, type SelectOption } from '../ui/Select';
import { InstagramPublisher } from './InstagramPublisher';
import type { Publication } from './publicationService';
import { useProviders, usePublicationsChanged } from './publicationQueries';
import { TikTokPublisher } from './TikTokPublisher';
import type { SubmissionEvents } from './usePublicationSubmission';
import './publications.css';

/** The channels in the order they are offered; only TikTok and Instagram are connected. */
const CHANNELS: Array<{ key: string; name: string }> = [
  { key: 'tiktok', name: 'TikTok' },
  { key: 'facebook', name: 'Facebook' },
  { key: 'instagram', name: 'Instagram' },
  { key: 'linkedin', name: 'LinkedIn' },
  { key: 'youtube', name: 'YouTube' },
  { key: 'x', name: 'X' },
];
const CONNECTED = new Set(['tiktok', 'instagram']);

export function channelOptions(providers: Array<{ key: string; name: string }>): SelectOption[] {
  const known = new Set(CHANNELS.map((channel) => channel.key));
  const others = providers.filter((provider) => !known.has(provider.key));
  return [...CHANNELS, ...others].map(({ key, name }) => ({
    value: key,
    label: name || key,
    description: CONNECTED.has(key) ? '已接入' : '未接入',
    disabled: !CONNECTED.has(key),
  }));
}

export interface PublishDialogProps {
  content: ContentItem;
  onClose(): void;
  onSubmitted(publication: Publication): void;
}

export function PublishDialog({ content, onClose, onSubmitted }: PublishDialogProps) {
  const providers = useProviders();
  const [channel, setChannel] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const options = channelOptions(providers.data?.items ?? []);
  const publicationsChanged = usePublicationsChanged(content.id);
  const events = useMemo<SubmissionEvents>(
    () => ({
      onBusy: setBusy,
      onSubmitted: (publication) => {
        void publicationsChanged();
        onSubmitted(publication);
      },
    }),
    [onSubmitted, publicationsChanged],
  );

  return (
    <Dialog
      open
      className="publish-dialog"
      title="发布内容"
      description="选择发布渠道和账号，预览并确认各项发布设置。"
      closeLabel="关闭发布窗口"
      busy={busy}
      onClose={onClose}
    >
      <div className="publish-body">
        <Select label="发布渠道" value={channel} options={options} onChange={setChannel} placeholder="请选择发布渠道" disabled={busy} />
        {channel === 'tiktok' ? <TikTokPublisher content={content} events={events} /> : null}
        {channel === 'instagram' ? <InstagramPublisher content={content} events={events} /> : null}
      </div>
    </Dialog>
  );
}
