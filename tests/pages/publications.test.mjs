// Publishing against the stand-in: which channel the attachments allow, the
// TikTok form's rules and the options it sends, a submission made exactly once
// across a lost answer and a reload, and the publications tab with its
// refresh, record actions, paging and the post link shown safely.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { beforeEach, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';

const suite = pageSuite(import.meta.url);
const MUSIC_TERMS = 'https://www.tiktok.com/legal/page/global/music-usage-confirmation/en';
const KEY_PREFIX = 'ostrelin.publication-request:';
let organization;
let users;

const CREATOR = {
  creator_nickname: '<b>品牌</b>',
  creator_username: 'brand',
  privacy_level_options: ['PUBLIC_TO_EVERYONE', 'SELF_ONLY', 'CUSTOM_KEY'],
  comment_disabled: false,
  duet_disabled: true,
  stitch_disabled: false,
  max_video_post_duration_sec: 600,
};

beforeEach(async () => {
  await suite.standin.reset();
  ({ organization, users } = await seedOrganisation(suite.standin, { roles: ['admin'] }));
  // 30 connections: the connected TikTok account sits on the second page of 24.
  const fillers = Array.from({ length: 26 }, (_, i) => ({ id: `fb-${i}`, providerKey: 'facebook', status: 'connected', name: `Facebook ${i}` }));
  await suite.standin.data({
    platformConnections: [
      ...fillers.slice(0, 20),
      { id: 'tt-expired', providerKey: 'tiktok', status: 'expired', name: '过期号' },
      { id: 'ig-live', providerKey: 'instagram', status: 'connected', name: 'ig', subjectName: 'IG 品牌号' },
      ...fillers.slice(20),
      { id: 'tt-live', providerKey: 'tiktok', status: 'connected', name: 'tt', subjectName: 'TikTok 品牌号' },
      { id: 'ig-revoked', providerKey: 'instagram', status: 'revoked', name: '撤销号' },
    ],
    platformAssets: {
      'tt-live': [{ id: 'tt-old', accessState: 'revoked' }, { id: 'tt-asset', accessState: 'active' }],
      'ig-live': [{
        id: 'ig-asset', accessState: 'active',
        capabilities: [{ key: 'publish.image', status: 'available' }, { key: 'publish.video', status: 'available' }],
      }],
    },
    publicationPreviews: { 'tt-asset': CREATOR },
  });
});

function media(kind, mimeType, size = 1000) {
  const id = randomUUID();
  return { id, organizationId: organization.id, kind, name: `${kind}-${id.slice(0, 4)}`, size, mimeType, status: 'ready', sourceType: 'manual_upload', createdAt: '2026-03-05T04:07:00Z' };
}
const jpegs = (n) => Array.from({ length: n }, () => media('image', 'image/jpeg'));

/** Makes a content with these attachments (added to the library first). */
async function createContent(attachments, fields = {}) {
  const known = (await (await fetch(`${suite.standin.plainOrigin}/__standin/data`)).json()).media ?? [];
  await suite.standin.data({ media: [...known, ...attachments] });
  const answer = await suite.standin.service('POST', '/api/v1/contents', {
    token: users.admin.token,
    body: { expectedRevision: 0, title: '春季新品', body: '正文', hashtags: ['新品'], mediaIds: attachments.map((m) => m.id), ...fields },
  });
  assert.equal(answer.status, 201, await answer.clone().text());
  return answer.json();
}

async function open(t, route, options = {}) {
  const session = await suite.open(t, { navigate: false, storage: signedInAs(users.admin), ...options });
  session.errors = [];
  session.page.on('pageerror', (error) => session.errors.push(String(error)));
  session.page.on('dialog', (dialog) => { session.errors.push(`dialog ${dialog.message()}`); void dialog.dismiss(); });
  await session.goto(route);
  return session;
}

/** Picks `option` in the select labelled `label` (within `scope`). */
async function choose(scope, page, label, option) {
  await scope.getByRole('button', { name: new RegExp(`^${label}`) }).click();
  await page.getByRole('option', { name: option }).click();
}

/** Opens the publish dialog of the content shown and picks the channel (and the account). */
async function publishTo(page, channel, account) {
  await page.getByRole('button', { name: '发布', exact: true }).click();
  const dialog = page.getByRole('dialog', { name: '发布内容' });
  await choose(dialog, page, '发布渠道', new RegExp(`^${channel}`));
  if (account) await choose(dialog, page, '发布账号', account);
  return dialog;
}

const sessionKeys = (page) => page.evaluate(() => Object.keys(sessionStorage).filter((key) => key.startsWith('ostrelin.publication-request:')));

test('the channels the attachments allow; accounts read in pages of 24, only connected ones of the channel', async (t) => {
  const video = media('video', 'video/mp4');
  const cases = [
    { name: 'video and image', attachments: [video, media('image', 'image/jpeg')], tiktok: 'TikTok 支持单个视频或最多 35 张图片，暂不支持图片与视频混合发布。', instagram: 'format' },
    { name: '36 images', attachments: jpegs(36), tiktok: 'TikTok 支持单个视频或最多 35 张图片，暂不支持图片与视频混合发布。', instagram: 'format' },
    { name: '35 images', attachments: jpegs(35), tiktok: 'photo', instagram: 'format' },
    { name: '11 JPEGs', attachments: jpegs(11), tiktok: 'photo', instagram: 'format' },
    { name: '10 JPEGs', attachments: jpegs(10), tiktok: 'photo', instagram: '图片轮播 · 10 张 · 内容标题仅用于内部管理' },
    { name: 'JPEG over 8 MiB', attachments: [media('image', 'image/jpeg', 8_388_609)], tiktok: 'photo', instagram: 'format' },
    { name: 'PNG', attachments: [media('image', 'image/png')], tiktok: 'photo', instagram: 'format' },
    { name: 'MP4', attachments: [media('video', 'video/mp4')], tiktok: 'video', instagram: 'Reels 视频 · 内容标题仅用于内部管理' },
  ];
  const INSTAGRAM_FORMAT = 'Instagram 支持单张 JPEG 图片、2–10 张 JPEG 图片轮播（每张不超过 8 MB），或单个 MP4/MOV 视频发布为 Reels。暂不支持纯文字和混合素材发布。';
  const contents = [];
  for (const each of cases) contents.push(await createContent(each.attachments));

  const session = await open(t, `/contents/${contents[0].id}`);
  const { page } = session;
  for (const [i, each] of cases.entries()) {
    if (i > 0) await session.goto(`/contents/${contents[i].id}`);
    await page.getByRole('heading', { level: 1, name: '春季新品' }).waitFor();
    const dialog = await publishTo(page, 'TikTok');
    if (each.tiktok === 'photo' || each.tiktok === 'video') {
      if (i === 2) {
        // The account select offers the connected TikTok account only.
        await dialog.getByRole('button', { name: /^发布账号/ }).click();
        const offered = await page.getByRole('option').allInnerTexts();
        assert.deepEqual(offered, ['TikTok 品牌号']);
        await page.getByRole('option', { name: 'TikTok 品牌号' }).click();
      } else {
        await choose(dialog, page, '发布账号', 'TikTok 品牌号');
      }
      await dialog.getByLabel(each.tiktok === 'photo' ? '图文标题' : '视频文案').waitFor();
    } else {
      await dialog.getByText(each.tiktok).waitFor();
      assert.equal(await dialog.getByRole('button', { name: /^发布账号/ }).count(), 0, each.name);
    }
    await session.shot(`tiktok-${i}`);
    await choose(dialog, page, '发布渠道', /^Instagram/);
    if (each.instagram === 'format') {
      await dialog.getByText(INSTAGRAM_FORMAT).waitFor();
    } else {
      await choose(dialog, page, '发布账号', 'IG 品牌号');
      await dialog.getByText(each.instagram).waitFor();
    }
    await session.shot(`instagram-${i}`);
    await dialog.getByRole('button', { name: '关闭发布窗口' }).click();
  }

  // The channels in their order; only TikTok and Instagram can be chosen.
  const dialog = await publishTo(page, 'TikTok');
  await dialog.getByRole('button', { name: /^发布渠道/ }).click();
  const channels = page.getByRole('option');
  assert.deepEqual(await channels.evaluateAll((items) => items.map((item) => [item.querySelector('.select-option-label').textContent, item.getAttribute('aria-disabled')])),
    [['TikTok', null], ['Facebook', 'true'], ['Instagram', null], ['LinkedIn', 'true'], ['YouTube', 'true'], ['X', 'true']]);
  await session.shot('channels');
  await page.keyboard.press('Escape');

  const reads = (await suite.standin.received('/api/v1/platform-connections')).map((r) => r.query);
  assert.deepEqual([...new Set(reads)], ['limit=24&offset=0', 'limit=24&offset=24']);
  assert.deepEqual(session.errors, []);
});
