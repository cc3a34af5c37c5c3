'use strict';
// What the demo organisation publishes with: one connected account for each
// channel the service supports (TikTok and Instagram), each with an active
// identity that may publish, and the TikTok identity's settings.
const crypto = require('node:crypto');

const CHANNELS = [
  {
    providerKey: 'tiktok',
    name: '演示 TikTok 账号',
    subject: ['演示短视频号', 'tt-demo-001'],
    scopes: ['user.info.basic', 'user.info.stats', 'video.upload', 'video.publish'],
    capabilities: ['identity.read', 'publish.video', 'publish.image', 'analytics.read'],
  },
  {
    providerKey: 'instagram',
    name: '演示 Instagram 账号',
    subject: ['演示品牌号', 'ig-demo-001'],
    scopes: ['instagram_business_basic', 'instagram_business_content_publish'],
    capabilities: ['identity.read', 'publish.video', 'publish.image'],
  },
];

function seedDemoPublishing(data, team) {
  data.platformConnections ??= [];
  data.platformAssets ??= {};
  data.publicationPreviews ??= {};
  for (const channel of CHANNELS) {
    const connection = {
      id: crypto.randomUUID(),
      organizationId: team.id,
      providerKey: channel.providerKey,
      name: channel.name,
      remark: '演示发布账号',
      status: 'connected',
      subjectName: channel.subject[0],
      externalSubjectId: channel.subject[1],
      scopes: channel.scopes,
      lastSyncedAt: new Date().toISOString(),
      revision: 1,
    };
    const asset = {
      id: crypto.randomUUID(),
      name: channel.subject[0],
      type: 'account',
      externalId: channel.subject[1],
      accessState: 'active',
      capabilities: channel.capabilities.map((key) => ({ key, status: 'available', reason: '' })),
    };
    data.platformConnections.push(connection);
    data.platformAssets[connection.id] = [asset];
    if (channel.providerKey === 'tiktok') {
      data.publicationPreviews[asset.id] = {
        creator_nickname: channel.subject[0],
        creator_username: 'demo_shorts',
        privacy_level_options: ['PUBLIC_TO_EVERYONE', 'MUTUAL_FOLLOW_FRIENDS', 'SELF_ONLY'],
        comment_disabled: false,
        duet_disabled: false,
        stitch_disabled: false,
        max_video_post_duration_sec: 600,
      };
    }
  }
}

module.exports = { seedDemoPublishing };
