// Publishing against the stand-in: which channel the attachments allow, the
// TikTok form's rules and the options it sends, a submission made exactly once
// across a lost answer and a reload, and the publications tab with its
// refresh, record actions, paging and the post link shown safely.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { beforeEach, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { settlesTo } from './harness/wait.mjs';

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
  ({ organization, users } = await seedOrganisation(suite.standin, { roles: ['admin', 'member'] }));
  // 30 connections: the connected TikTok account sits on the second page of 24.
  const fillers = Array.from({ length: 25 }, (_, i) => ({
    id: `fb-${i}`,
    providerKey: 'facebook',
    status: 'connected',
    name: `Facebook ${i}`,
  }));
  await suite.standin.data({
    platformConnections: [
      ...fillers.slice(0, 20),
      { id: 'tt-expired', providerKey: 'tiktok', status: 'expired', name: '过期号' },
      { id: 'ig-live', providerKey: 'instagram', status: 'connected', name: 'ig', subjectName: 'IG 品牌号' },
      ...fillers.slice(20),
      { id: 'tt-live', providerKey: 'tiktok', status: 'connected', name: 'tt', subjectName: 'TikTok 品牌号' },
      { id: 'ig-revoked', providerKey: 'instagram', status: 'revoked', name: '撤销号' },
      { id: 'ig-limited', providerKey: 'instagram', status: 'connected', name: 'IG 受限号' },
    ],
    platformAssets: {
      'tt-live': [
        { id: 'tt-old', accessState: 'revoked' },
        { id: 'tt-asset', accessState: 'active' },
      ],
      'ig-live': [
        {
          id: 'ig-asset',
          accessState: 'active',
          capabilities: [
            { key: 'publish.image', status: 'available' },
            { key: 'publish.video', status: 'available' },
          ],
        },
      ],
      'ig-limited': [{ id: 'ig-limited-asset', accessState: 'active', capabilities: [{ key: 'publish.image', status: 'available' }] }],
    },
    publicationPreviews: { 'tt-asset': CREATOR },
  });
});

function media(kind, mimeType, size = 1000) {
  const id = randomUUID();
  return {
    id,
    organizationId: organization.id,
    kind,
    name: `${kind}-${id.slice(0, 4)}`,
    size,
    mimeType,
    status: 'ready',
    sourceType: 'manual_upload',
    createdAt: '2026-03-05T04:07:00Z',
  };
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
  session.page.on('dialog', (dialog) => {
    session.errors.push(`dialog ${dialog.message()}`);
    void dialog.dismiss();
  });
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

const sessionKeys = (page) =>
  page.evaluate(() => Object.keys(sessionStorage).filter((key) => key.startsWith('ostrelin.publication-request:')));

test('the channels the attachments allow; accounts read in pages of 24, only connected ones of the channel', async (t) => {
  const video = media('video', 'video/mp4');
  const cases = [
    {
      name: 'video and image',
      attachments: [video, media('image', 'image/jpeg')],
      tiktok: 'TikTok 支持单个视频或最多 35 张图片，暂不支持图片与视频混合发布。',
      instagram: 'format',
    },
    {
      name: '36 images',
      attachments: jpegs(36),
      tiktok: 'TikTok 支持单个视频或最多 35 张图片，暂不支持图片与视频混合发布。',
      instagram: 'format',
    },
    { name: '35 images', attachments: jpegs(35), tiktok: 'photo', instagram: 'format' },
    { name: '11 JPEGs', attachments: jpegs(11), tiktok: 'photo', instagram: 'format' },
    { name: '10 JPEGs', attachments: jpegs(10), tiktok: 'photo', instagram: '图片轮播 · 10 张 · 内容标题仅用于内部管理' },
    { name: 'JPEG over 8 MiB', attachments: [media('image', 'image/jpeg', 8_388_609)], tiktok: 'photo', instagram: 'format' },
    { name: 'PNG', attachments: [media('image', 'image/png')], tiktok: 'photo', instagram: 'format' },
    { name: 'MP4', attachments: [media('video', 'video/mp4')], tiktok: 'video', instagram: 'Reels 视频 · 内容标题仅用于内部管理' },
  ];
  const INSTAGRAM_FORMAT =
    'Instagram 支持单张 JPEG 图片、2–10 张 JPEG 图片轮播（每张不超过 8 MB），或单个 MP4/MOV 视频发布为 Reels。暂不支持纯文字和混合素材发布。';
  const contents = [];
  for (const each of cases) contents.push(await createContent(each.attachments));

  const session = await open(t, `/contents/${contents[0].id}`);
  const { page } = session;
  for (const [i, each] of cases.entries()) {
    if (i > 0) await session.goto(`/contents/${contents[i].id}`);
    // Every content has the same title: its first attachment tells that the
    // page shows this content and not still the one before.
    await page.locator('.attachment-name', { hasText: each.attachments[0].name }).first().waitFor();
    await page.getByRole('heading', { level: 1, name: '春季新品' }).waitFor();
    const dialog = await publishTo(page, 'TikTok');
    if (each.tiktok === 'photo' || each.tiktok === 'video') {
      if (i === 2) {
        // The account select offers the connected TikTok account only.
        await dialog.getByRole('button', { name: /^发布账号/ }).click();
        await settlesTo(() => page.getByRole('option').allInnerTexts(), ['TikTok 品牌号'], 'the connected TikTok account offered');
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
      if (each.name === 'MP4') {
        // An identity without the video right gets no form.
        await choose(dialog, page, '发布账号', 'IG 受限号');
        await dialog.getByText('账号缺少 Instagram 发布权限，请重新授权。').waitFor();
        assert.equal(await dialog.getByRole('button', { name: '确认发布' }).count(), 0);
      }
    }
    await session.shot(`instagram-${i}`);
    await dialog.getByRole('button', { name: '关闭发布窗口' }).click();
  }

  // The channels in their order; only TikTok and Instagram can be chosen.
  const dialog = await publishTo(page, 'TikTok');
  await dialog.getByRole('button', { name: /^发布渠道/ }).click();
  const channels = page.getByRole('option');
  await settlesTo(
    () =>
      channels.evaluateAll((items) =>
        items.map((item) => [item.querySelector('.select-option-label').textContent, item.getAttribute('aria-disabled')]),
      ),
    [
      ['TikTok', null],
      ['Facebook', 'true'],
      ['Instagram', null],
      ['LinkedIn', 'true'],
      ['YouTube', 'true'],
      ['X', 'true'],
    ],
    'the channels in their order',
  );
  await session.shot('channels');
  await page.keyboard.press('Escape');

  const reads = (await suite.standin.received('/api/v1/platform-connections')).map((r) => r.query);
  assert.deepEqual([...new Set(reads)], ['limit=24&offset=0', 'limit=24&offset=24']);
  assert.deepEqual(session.errors, []);
});

test('TikTok form: "SELF_ONLY" and partnering exclude each other, an invalid form cannot be sent, the options follow the form', async (t) => {
  const content = await createContent([media('video', 'video/mp4')], { aiSources: [{ generationId: randomUUID(), fields: ['body'] }] });
  const session = await open(t, `/contents/${content.id}`);
  const { page, bridge } = session;
  bridge.answer('open_external_url', { value: null });
  await suite.standin.queue('POST', `/api/v1/contents/${content.id}/publication-preview`, {
    status: 503,
    json: { message: '平台暂时无法访问' },
  });
  const dialog = await publishTo(page, 'TikTok', 'TikTok 品牌号');
  await dialog.getByText('平台暂时无法访问').waitFor();
  await dialog.getByRole('button', { name: '重新读取' }).click();
  await dialog.getByText('发布身份：<b>品牌</b> · 内容版本 1').waitFor();
  const previews = (await suite.standin.received(`/api/v1/contents/${content.id}/publication-preview`)).map((r) => JSON.parse(r.body));
  assert.deepEqual(previews, Array(2).fill({ connectionId: 'tt-live', assetId: 'tt-asset', mediaType: 'video' }));
  const invalid = dialog.getByText('请选择有效的可见范围、补齐商业声明，并检查文案长度（视频 2200、图文标题 90、描述 4000）。');
  const publish = dialog.getByRole('button', { name: '确认发布' });
  // Nothing chosen yet: no privacy key among the account's.
  await invalid.waitFor();
  assert.equal(await publish.isDisabled(), true);
  assert.equal(await dialog.getByLabel('包含 AI 生成内容').isChecked(), true);
  assert.equal(await dialog.getByLabel('允许合拍（账号已禁用）').isDisabled(), true);
  assert.equal(await dialog.getByLabel('视频文案').inputValue(), '正文\n#新品');

  await choose(dialog, page, '可见范围', '仅自己');
  await dialog.getByRole('switch', { name: '商业内容声明' }).click({ force: true });
  const partner = dialog.getByLabel(/^与其他品牌合作/);
  await settlesTo(() => partner.isDisabled(), true, 'partnering disabled while only the author sees the post');
  await dialog.getByText('品牌合作内容不能仅自己可见，请先调整上方的可见范围。').waitFor();
  await dialog.getByText('至少选择一种推广类型后才能发布。').waitFor();
  await invalid.waitFor();
  await session.shot('tiktok-self-only-declaration');

  await choose(dialog, page, '可见范围', '所有人');
  await partner.check();
  await dialog.getByText('发布后标识：付费合作').waitFor();
  const privacy = dialog.getByRole('button', { name: /^可见范围/ });
  await privacy.click();
  await settlesTo(() => page.getByRole('option', { name: '仅自己' }).getAttribute('aria-disabled'), 'true');
  await privacy.click();
  await dialog.getByLabel(/^推广自己的品牌/).check();
  await dialog.getByText('发布后标识：付费合作').waitFor();
  await dialog.getByLabel('允许评论').check();

  // The terms are fixed https addresses that open outside the program.
  const brand = dialog.getByRole('link', { name: '品牌内容政策' });
  assert.equal(await brand.getAttribute('href'), 'https://www.tiktok.com/legal/page/global/bc-policy/en');
  assert.equal(await brand.getAttribute('rel'), 'noopener noreferrer');
  await dialog.getByRole('link', { name: '音乐使用确认' }).click();
  await bridge.waitForCalls('open_external_url', 1);
  assert.equal(bridge.calls('open_external_url')[0].args.url, MUSIC_TERMS);

  // The caption is measured in UTF-16 units: 1100 emoji are 2200.
  const caption = dialog.getByLabel('视频文案');
  await caption.fill(`${'😀'.repeat(1100)}a`);
  await invalid.waitFor();
  await settlesTo(() => publish.isDisabled(), true, 'an over-long caption cannot be sent');
  await caption.fill('😀'.repeat(1100));
  await invalid.waitFor({ state: 'detached' });
  await session.shot('tiktok-valid');
  await publish.click();

  await page.getByText('发布任务已提交，可在下方查看处理状态。').waitFor();
  await dialog.waitFor({ state: 'detached' });
  await settlesTo(() => page.getByRole('tab', { name: '发布记录' }).getAttribute('aria-selected'), 'true', 'the records tab chosen');
  await page.locator('.publications-table').getByText('TikTok 品牌号').waitFor();
  await session.shot('tiktok-submitted');
  const post = (await suite.standin.received(`/api/v1/contents/${content.id}/publications`)).find((r) => r.method === 'POST');
  const sent = JSON.parse(post.body);
  assert.match(sent.idempotencyKey, /^[0-9a-f-]{36}$/);
  assert.deepEqual(
    { ...sent, idempotencyKey: undefined },
    {
      connectionId: 'tt-live',
      assetId: 'tt-asset',
      expectedRevision: 1,
      idempotencyKey: undefined,
      confirmed: true,
      options: {
        mediaType: 'video',
        caption: '😀'.repeat(1100),
        title: '春季新品',
        description: '正文\n#新品',
        privacy_level: 'PUBLIC_TO_EVERYONE',
        disable_comment: false,
        disable_duet: true,
        disable_stitch: true,
        brand_content_toggle: true,
        brand_organic_toggle: true,
        is_aigc: true,
      },
    },
  );
  await settlesTo(() => sessionKeys(page), [], 'no request kept');
  assert.deepEqual(session.errors, []);
});

test('exactly once: a lost answer is confirmed after a reload with the same request; 422 clears it, 500 keeps it, 409 reads the new revision; Instagram apart', async (t) => {
  const content = await createContent([media('image', 'image/jpeg')]);
  const path = `/api/v1/contents/${content.id}/publications`;
  const NOTICE = '发布请求已发送，正在确认结果。重试会使用同一个请求，不会重新创建任务。';
  const key = `${KEY_PREFIX}${content.id}:1:tt-live:tt-asset`;
  await suite.standin.data({ publicationDropNext: true });
  const session = await open(t, `/contents/${content.id}`);
  const { page } = session;
  let dialog = await publishTo(page, 'TikTok', 'TikTok 品牌号');
  await choose(dialog, page, '可见范围', '所有人');
  await dialog.getByRole('button', { name: '确认发布' }).click();
  await dialog.getByText(NOTICE).waitFor();
  assert.equal(await dialog.getByRole('button', { name: '确认发布' }).count(), 0);
  assert.deepEqual(await sessionKeys(page), [key]);
  await session.shot('answer-lost');

  await page.reload();
  dialog = await publishTo(page, 'TikTok', 'TikTok 品牌号');
  await dialog.getByText(NOTICE).waitFor();
  await session.shot('answer-lost-after-reload');
  await dialog.getByRole('button', { name: '查询提交结果 / 重试原请求' }).click();
  await page.getByText('发布任务已提交，可在下方查看处理状态。').waitFor();
  const posts = (await suite.standin.received(path)).filter((r) => r.method === 'POST');
  assert.equal(posts.length, 2);
  assert.equal(posts[1].body, posts[0].body);
  assert.equal((await (await suite.standin.service('GET', `${path}?limit=20&offset=0`, { token: users.admin.token })).json()).total, 1);
  await settlesTo(() => sessionKeys(page), [], 'the confirmed request forgotten');

  // A definite refusal clears the request and shows the form with the message.
  await suite.standin.queue('POST', path, { status: 422, json: { message: '发布身份不可用' } });
  dialog = await publishTo(page, 'TikTok', 'TikTok 品牌号');
  await choose(dialog, page, '可见范围', '所有人');
  const publish = dialog.getByRole('button', { name: '确认发布' });
  await publish.click();
  await dialog.getByText('发布身份不可用').waitFor();
  await settlesTo(() => publish.isDisabled(), false, 'the form can be sent again');
  await settlesTo(() => sessionKeys(page), [], 'the refused request forgotten');

  // A server error keeps it.
  await suite.standin.queue('POST', path, { status: 500, json: { message: '服务暂时不可用' }, delayMs: 1500 });
  await publish.click();
  // While it is under way the dialog stays open.
  await dialog.getByRole('button', { name: '关闭发布窗口', disabled: true }).waitFor();
  await page.keyboard.press('Escape');
  await dialog.getByText(NOTICE).waitFor();
  await dialog.getByRole('button', { name: '关闭发布窗口', disabled: false }).waitFor();
  await dialog.getByText('服务暂时不可用').waitFor();
  await settlesTo(() => sessionKeys(page), [key], 'the request kept after a server error');
  const kept = (await suite.standin.received(path)).filter((r) => r.method === 'POST').at(-1).body;

  // Instagram keeps its own request.
  await choose(dialog, page, '发布渠道', /^Instagram/);
  await choose(dialog, page, '发布账号', 'IG 品牌号');
  await dialog.getByText('单图帖子 · 内容标题仅用于内部管理').waitFor();
  await suite.standin.queue('POST', path, { status: 503, json: { message: '平台繁忙' } });
  await dialog.getByRole('button', { name: '确认发布' }).click();
  await dialog.getByText('正在确认提交结果。重试使用同一请求，不会重复创建任务。').waitFor();
  const instagramKey = `${KEY_PREFIX}instagram:${content.id}:1:ig-live:ig-asset`;
  await settlesTo(async () => (await sessionKeys(page)).sort(), [instagramKey, key].sort(), 'both channels keep their request');
  const instagram = JSON.parse((await suite.standin.received(path)).filter((r) => r.method === 'POST').at(-1).body);
  assert.deepEqual(
    { providerKey: instagram.providerKey, options: instagram.options },
    { providerKey: 'instagram', options: { mediaType: 'image', caption: '正文\n#新品', shareToFeed: true } },
  );
  await session.shot('instagram-unconfirmed');

  // Another member saves meanwhile: the kept TikTok request is refused as stale and the form reads the new revision.
  const saved = await suite.standin.service('PATCH', `/api/v1/contents/${content.id}`, {
    token: users.admin.token,
    body: { expectedRevision: 1, title: '改过的标题' },
  });
  assert.equal(saved.status, 200);
  await choose(dialog, page, '发布渠道', /^TikTok/);
  await choose(dialog, page, '发布账号', 'TikTok 品牌号');
  await dialog.getByRole('button', { name: '查询提交结果 / 重试原请求' }).click();
  await dialog.getByText('内容已更新，请刷新后重新发布').waitFor();
  await dialog.getByText('发布身份：<b>品牌</b> · 内容版本 2').waitFor();
  assert.equal((await suite.standin.received(path)).filter((r) => r.method === 'POST').at(-1).body, kept);
  await settlesTo(() => sessionKeys(page), [instagramKey], 'the stale TikTok request forgotten');
  await session.shot('stale-revision');
  assert.deepEqual(session.errors, []);
});

test('exactly once: a submission still under way when its account is chosen again keeps that form waiting; nothing is sent twice', async (t) => {
  const content = await createContent([media('image', 'image/jpeg')]);
  const path = `/api/v1/contents/${content.id}/publications`;
  const session = await open(t, `/contents/${content.id}`);
  const { page } = session;
  const dialog = await publishTo(page, 'Instagram', 'IG 品牌号');
  await dialog.getByText('单图帖子 · 内容标题仅用于内部管理').waitFor();
  // The service stores the publication and answers 8 s later.
  await suite.standin.queue('POST', path, { route: true, delayMs: 8_000 });
  await dialog.getByRole('button', { name: '确认发布' }).click();
  await settlesTo(async () => (await suite.standin.received(path)).filter((r) => r.method === 'POST').length, 1, 'the request sent');
  await choose(dialog, page, '发布账号', 'IG 受限号');
  await choose(dialog, page, '发布账号', 'IG 品牌号');
  await dialog.getByText('正在确认提交结果。重试使用同一请求，不会重复创建任务。').waitFor();
  const waiting = dialog.getByRole('button', { name: '确认中…' });
  await waiting.waitFor();
  assert.equal(await waiting.isDisabled(), true, 'the stored request is not sent again while it is under way');
  assert.equal(await dialog.getByRole('button', { name: '关闭发布窗口' }).isDisabled(), true);
  await session.shot('submission-under-way-again');
  await page.getByText('发布任务已提交，可在下方查看处理状态。').waitFor({ timeout: 20_000 });
  assert.equal((await suite.standin.received(path)).filter((r) => r.method === 'POST').length, 1);
  assert.equal((await (await suite.standin.service('GET', `${path}?limit=20&offset=0`, { token: users.admin.token })).json()).total, 1);
  await settlesTo(() => sessionKeys(page), [], 'the confirmed request forgotten');
  assert.deepEqual(session.errors, []);
});

test('publications tab: re-read every 5 s, actions by state, retry after confirmation, post links only for https, the last page after removals', async (t) => {
  const content = await createContent([]);
  const empty = await createContent([]);
  const record = (id, fields = {}) => ({
    id,
    contentId: content.id,
    organizationId: organization.id,
    submitterId: users.admin.id,
    idempotencyKey: randomUUID(),
    providerKey: 'tiktok',
    targetName: id,
    contentRevision: 1,
    mediaType: 'video',
    createdAt: '2026-03-05T04:07:00Z',
    status: 'published',
    errorMessage: null,
    syncError: null,
    metrics: null,
    publicPostId: null,
    publishId: null,
    retrySafe: false,
    options: {},
    ...fields,
  });
  const shown = [
    record('p-queued', { status: 'queued' }),
    record('p-processing', { status: 'processing', publishId: 'pub-1' }),
    record('p-failed', {
      status: 'failed',
      retrySafe: true,
      providerKey: 'instagram',
      mediaType: 'carousel',
      errorMessage: '<img src=x onerror=alert(1)>',
    }),
    record('p-secure', { publishId: 'pub-2', publicPostId: '7301', metrics: { share_url: 'https://www.tiktok.com/@brand/video/7301' } }),
    record('p-plain', {
      status: 'cancelled',
      publishId: 'pub-3',
      publicPostId: '7302',
      metrics: { share_url: 'http://www.tiktok.com/@brand/video/7302' },
      syncError: '平台数据同步失败',
    }),
    record('p-odd', { status: 'on_hold', mediaType: 'reels' }),
  ];
  const fillers = Array.from({ length: 19 }, (_, i) => record(`p-filler-${i}`));
  await suite.standin.data({ publications: [...shown, ...fillers] });
  const session = await open(t, `/contents/${content.id}`, { clock: true });
  const { page } = session;
  await page.getByRole('tab', { name: '发布记录' }).click();
  await page.getByText('共 25 条 · 每页 20 条').waitFor();
  await page.getByText('第 1 / 2 页').waitFor();
  const row = (id) => page.locator('.publications-table tbody tr', { hasText: id });
  const buttons = (id) => row(id).getByRole('button').allInnerTexts();
  assert.deepEqual(await buttons('p-queued'), ['取消']);
  assert.deepEqual(await buttons('p-processing'), ['同步状态']);
  assert.deepEqual(await buttons('p-failed'), ['重试原任务']);
  assert.deepEqual(await buttons('p-secure'), ['同步状态']);
  assert.deepEqual(await buttons('p-plain'), []);
  assert.deepEqual(await row('p-failed').locator('td').allInnerTexts(), [
    'p-failed\nInstagram',
    '修订 1',
    '轮播',
    await row('p-failed').locator('td').nth(3).innerText(),
    '失败\n<img src=x onerror=alert(1)>',
    '重试原任务',
  ]);
  assert.equal(await page.locator('.publications-table img').count(), 0);
  await row('p-odd').getByText('on_hold').waitFor();
  await row('p-odd').getByText('Reels').waitFor();
  // The post is linked only from an https address, apart from the page.
  const link = row('p-secure').getByRole('link', { name: '查看帖子' });
  assert.equal(await link.getAttribute('href'), 'https://www.tiktok.com/@brand/video/7301');
  assert.equal(await link.getAttribute('rel'), 'noopener noreferrer');
  await row('p-secure').getByText('帖子 ID：7301').waitFor();
  assert.equal(await row('p-plain').getByRole('link').count(), 0);
  await row('p-plain').getByText('帖子 ID：7302').waitFor();
  await row('p-plain').getByText('平台数据同步失败').waitFor();
  await session.shot('publications-tab');

  // Re-read every 5,000 ms while shown.
  const listPath = `/api/v1/contents/${content.id}/publications`;
  const reads = async () => (await suite.standin.received(listPath)).filter((r) => r.method === 'GET').length;
  // A re-read still in flight when the next period ends is not repeated, so each
  // answer must have reached the page before the clock moves on.
  const reread = () =>
    page.waitForResponse((response) => response.request().method() === 'GET' && new URL(response.url()).pathname === listPath);
  await session.pauseClock(100);
  const before = await reads();
  let answered = reread();
  await session.clock.runFor(5_000);
  await (await answered).finished();
  assert.equal(await reads(), before + 1, 'a re-read after 5 s');
  answered = reread();
  await session.clock.runFor(5_000);
  await (await answered).finished();
  assert.equal(await reads(), before + 2, 'a re-read after 10 s');
  await session.clock.resume();

  const actionBody = async (id, action) => {
    const sent = await suite.standin.waitForReceived(
      (all) => all.find((r) => r.method === 'POST' && r.path === `${listPath}/${id}/${action}`),
      `${action} of ${id}`,
    );
    return JSON.parse(sent.body);
  };
  await row('p-queued').getByRole('button', { name: '取消' }).click();
  assert.deepEqual(await actionBody('p-queued', 'cancel'), { confirmed: false });
  await row('p-queued').getByText('已取消').waitFor();

  await suite.standin.queue('POST', `${listPath}/p-processing/refresh`, { status: 502, json: { message: '平台暂时无法访问' } });
  await row('p-processing').getByRole('button', { name: '同步状态' }).click();
  await page.getByRole('alert').filter({ hasText: '平台暂时无法访问' }).waitFor();
  assert.deepEqual(await actionBody('p-processing', 'refresh'), { confirmed: false });

  await row('p-failed').getByRole('button', { name: '重试原任务' }).click();
  const confirm = page.getByRole('alertdialog', { name: '重试发布' });
  await confirm
    .getByText('将使用原任务保存的内容、账号和发布选项重新提交，请确认这些信息仍符合你的意图。仅支持由原提交人重试已确认未提交成功的任务。')
    .waitFor();
  await session.shot('retry-confirmation');
  await confirm.getByRole('button', { name: '确认重试' }).click();
  await confirm.waitFor({ state: 'detached' });
  assert.deepEqual(await actionBody('p-failed', 'retry'), { confirmed: true });
  await row('p-failed').getByText('等待执行').waitFor();

  // On the second page, the records removed at the service: the tab moves to the last page.
  await page.getByRole('button', { name: '下一页' }).click();
  await page.getByText('第 2 / 2 页').waitFor();
  // The first page stays shown until the second arrives.
  await page.locator('.publications-table tbody tr').nth(5).waitFor({ state: 'detached' });
  assert.equal(await page.locator('.publications-table tbody tr').count(), 5);
  await suite.standin.data({ publications: shown });
  await session.clock.runFor(5_000);
  await page.getByText('第 1 / 1 页').waitFor();
  await page.getByText('共 6 条 · 每页 20 条').waitFor();
  assert.equal(await page.locator('.publications-table tbody tr').count(), 6);
  await session.shot('publications-after-removal');

  await session.goto(`/contents/${empty.id}`);
  // Both contents have the same title: the page shows the second once it has asked for it.
  await suite.standin.waitForReceived((all) => all.some((r) => r.path === `/api/v1/contents/${empty.id}`), 'the second content read');
  await page.getByRole('heading', { level: 1, name: '春季新品' }).waitFor();
  await page.getByRole('tab', { name: '发布记录' }).click();
  await page.getByText('暂无发布记录').waitFor();
  await page.getByText('创建和保存内容不会自动发布，点击右上角“发布”开始。').waitFor();
  assert.deepEqual(session.errors, []);

  // A member without the manage right reads the records but neither publishes nor acts.
  const member = await open(t, `/contents/${content.id}`, { storage: signedInAs(users.member) });
  await member.page.getByRole('tab', { name: '发布记录' }).click();
  await member.page.getByText('共 6 条 · 每页 20 条').waitFor();
  assert.equal(await member.page.locator('.publications-table tbody').getByRole('button').count(), 0);
  assert.equal(await member.page.getByRole('button', { name: '发布', exact: true }).count(), 0);
  await member.page.getByRole('button', { name: '编辑内容' }).waitFor();
  await member.shot('publications-member');
});
