// The content library against the stand-in: the editor's parsing, counter,
// attachments with their uploads, saving and the conflict with another
// member's save; the list's search and paging; third-party text and links
// shown safely; the statistics tab and its refresh.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { beforeEach, test } from 'node:test';

import { pngFile } from './harness/media-files.mjs';
import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
let organization;
let users;

beforeEach(async () => {
  await suite.standin.reset();
  ({ organization, users } = await seedOrganisation(suite.standin, { roles: ['member', 'admin'] }));
});

async function createContent(fields, user = users.member) {
  const answer = await suite.standin.service('POST', '/api/v1/contents', { token: user.token, body: { expectedRevision: 0, ...fields } });
  assert.equal(answer.status, 201, await answer.clone().text());
  return answer.json();
}

function mediaRecords(count, kind = 'image') {
  return Array.from({ length: count }, (_, i) => ({
    id: randomUUID(),
    organizationId: organization.id,
    kind,
    name: `图 ${i}.png`,
    size: 1000 + i,
    mimeType: 'image/png',
    status: 'ready',
    sourceType: 'manual_upload',
    createdAt: '2026-03-05T04:07:00Z',
  }));
}

async function open(t, route, { user = users.member, storage = {}, clock } = {}) {
  const session = await suite.open(t, { navigate: false, clock, storage: { ...signedInAs(user), ...storage } });
  session.errors = [];
  session.page.on('pageerror', (error) => session.errors.push(String(error)));
  session.page.on('dialog', (dialog) => {
    session.errors.push(`dialog ${dialog.message()}`);
    void dialog.dismiss();
  });
  await session.goto(route);
  return session;
}

const lastBody = async (method, path) => {
  const requests = (await suite.standin.received(path)).filter((r) => r.method === method);
  return JSON.parse(requests.at(-1).body);
};

test('a new content: tags and hashtags parsed, the counter in code points, saved with revision 0 and the AI session, shown safely', async (t) => {
  const scope = `${organization.id}:${users.member.id}`;
  const sessionId = randomUUID();
  const session = await open(t, '/contents/new', { storage: { [`ostrelin.content-ai.session:${scope}:new`]: sessionId } });
  const { page } = session;
  await page.getByRole('heading', { name: '新建内容' }).waitFor();
  const body = page.getByLabel('正文');
  await body.fill('😀');
  await page.getByText('1 / 50,000 字').waitFor();
  await body.fill('<img src=x onerror=alert(1)>\n第二行');
  await page.getByLabel('标题').fill('春季新品');
  await page.getByLabel('话题标签').fill('新品，#新品');
  await page.getByLabel('内部标签').fill('新品,新品，新品');
  await page.getByLabel('目标链接').fill('javascript:alert(1)');
  await session.shot('new-content-typed');
  await page.getByRole('button', { name: '保存内容' }).click();

  await page.getByRole('heading', { level: 1, name: '春季新品' }).waitFor();
  const sent = await lastBody('POST', '/api/v1/contents');
  assert.deepEqual(
    { tags: sent.tags, hashtags: sent.hashtags, expectedRevision: sent.expectedRevision, aiSessionId: sent.aiSessionId },
    { tags: ['新品'], hashtags: ['新品'], expectedRevision: 0, aiSessionId: sessionId },
  );
  await settlesTo(
    () => session.localStorage(`ostrelin.content-ai.session:${scope}:new`),
    null,
    'the AI session of the new content forgotten',
  );
  // Third-party text as text: the body shows literally, a non-web link is no link.
  await page.locator('.content-body').getByText('<img src=x onerror=alert(1)>', { exact: false }).waitFor();
  assert.equal(await page.locator('.content-overview img').count(), 0);
  assert.equal(await page.locator('.content-target a').count(), 0);
  await page.locator('.content-target').getByText('javascript:alert(1)').waitFor();
  await page.getByText('#新品').waitFor();
  await session.shot('new-content-detail');

  // A web link is a link that opens apart from the page.
  await page.getByRole('button', { name: '编辑内容' }).click();
  await page.getByLabel('目标链接').fill('https://example.com/a');
  await page.getByRole('button', { name: '保存内容' }).click();
  const link = page.locator('.content-target a');
  await link.waitFor();
  assert.equal(await link.getAttribute('href'), 'https://example.com/a');
  assert.equal(await link.getAttribute('rel'), 'noopener noreferrer');
  assert.equal(
    (await lastBody('PATCH', `/api/v1/contents/${sent.id ?? (await page.evaluate(() => location.hash.split('/')[2]))}`)).expectedRevision,
    1,
  );
  assert.deepEqual(session.errors, []);
});

test('attachments: picks over 40 or with an empty file are refused whole; a failed transfer blocks saving until retried', async (t) => {
  const media = mediaRecords(38);
  await suite.standin.data({ media });
  const content = await createContent({ title: '图集', mediaIds: media.map((m) => m.id), coverId: media[0].id });
  const session = await open(t, `/contents/${content.id}/edit`);
  const { page } = session;
  await page.getByText('附件 38 / 40').waitFor();
  const picker = page.getByLabel('选择附件');

  await picker.setInputFiles([pngFile('a.png', 2, 2, 1), pngFile('b.png', 2, 2, 2), pngFile('c.png', 2, 2, 3)]);
  await page.getByText('每条内容最多 40 个附件').waitFor();
  await picker.setInputFiles([pngFile('a.png', 2, 2, 1), { name: 'empty.pdf', mimeType: 'application/pdf', buffer: Buffer.alloc(0) }]);
  await page.getByText('文件不能为空；图片不超过 20 MB，视频和 PDF 不超过 100 MB').waitFor();
  assert.equal(await page.locator('.upload-queue-row').count(), 0);
  assert.equal((await suite.standin.received('/api/v1/content-media/uploads')).length, 0);

  // Removing the cover clears it; the first row offers no move up.
  const first = page.locator('.attachment-row').first();
  assert.match(await first.locator('.attachment-meta').innerText(), /· 封面/);
  assert.equal(await first.getByRole('button', { name: /^上移/ }).count(), 0);
  await first.getByRole('button', { name: `移除 ${media[0].name}` }).click();
  await page.getByText('附件 37 / 40').waitFor();
  assert.equal(await page.locator('.attachment-meta', { hasText: '封面' }).count(), 0);

  let failTransfer = true;
  await page.route('**/storage/media-uploads/**', (route) => {
    if (route.request().method() === 'OPTIONS' || !failTransfer) return route.fallback();
    failTransfer = false;
    return route.fulfill({ status: 500, headers: { 'access-control-allow-origin': '*' }, body: '' });
  });
  await picker.setInputFiles([pngFile('new.png', 3, 3, 4)]);
  const row = page.locator('.upload-queue-row', { hasText: 'new.png' });
  await row.getByText('素材上传失败（500），请重试').waitFor();
  const save = page.getByRole('button', { name: '保存内容' });
  await settlesTo(() => save.isDisabled(), true, 'a failed transfer blocks saving');
  await session.shot('upload-failed-save-blocked');
  await row.getByRole('button', { name: '重试' }).click();
  await page.getByText('附件 38 / 40').waitFor();
  const starts = (await suite.standin.received('/api/v1/content-media/uploads')).map((r) => JSON.parse(r.body).id);
  assert.equal(starts.length, 2);
  assert.equal(starts[0], starts[1], 'the retry resumes the same media');
  await settlesTo(() => save.isDisabled(), false, 'the retried transfer lets the content be saved');
  await save.click();
  await page.getByRole('tab', { name: '内容概览' }).waitFor();
  const saved = await lastBody('PATCH', `/api/v1/contents/${content.id}`);
  assert.deepEqual(
    { last: saved.mediaIds.at(-1), count: saved.mediaIds.length, coverId: saved.coverId },
    { last: starts[0], count: 38, coverId: '' },
  );
});

test('a save after another member saved shows the conflict; cancelling keeps the form, reloading takes the new revision', async (t) => {
  const content = await createContent({ title: '原标题', body: '原文' });
  const session = await open(t, `/contents/${content.id}/edit`);
  const { page } = session;
  const title = page.getByLabel('标题');
  await title.waitFor();
  assert.equal(await title.inputValue(), '原标题');
  const other = await suite.standin.service('PATCH', `/api/v1/contents/${content.id}`, {
    token: users.admin.token,
    body: { expectedRevision: 1, title: '同事的标题' },
  });
  assert.equal(other.status, 200);

  await title.fill('我的标题');
  await page.getByRole('button', { name: '保存内容' }).click();
  await page.getByText('内容已被其他成员修改（当前修订 2），请重新加载后再保存').waitFor();
  await page.getByRole('button', { name: '重新加载最新版本' }).click();
  const dialog = page.getByRole('alertdialog', { name: '加载最新版本' });
  await dialog.getByText('将放弃当前未保存修改，加载其他成员保存的最新版本。').waitFor();
  await session.shot('conflict-dialog');
  await dialog.getByRole('button', { name: '取消' }).click();
  await settlesTo(() => title.inputValue(), '我的标题');

  await page.getByRole('button', { name: '重新加载最新版本' }).click();
  await dialog.getByRole('button', { name: '放弃修改并加载' }).click();
  await page.getByText(/修订 2$/).waitFor();
  await settlesTo(() => title.inputValue(), '同事的标题', "the form holds the other member's revision");

  // Leaving with unsaved changes asks first.
  await title.fill('又改了');
  // The editor's way back looks like every other page's "← 返回…" link.
  const look = (button) =>
    button.evaluate((element) => {
      const style = getComputedStyle(element);
      const { fontSize, color, backgroundColor, borderTopWidth, paddingTop } = style;
      return { arrow: element.textContent.startsWith('←'), fontSize, color, backgroundColor, borderTopWidth, paddingTop };
    });
  const editorBack = await look(page.getByRole('button', { name: '返回详情' }));
  await page.getByRole('button', { name: '返回详情' }).click();
  const leave = page.getByRole('alertdialog', { name: '离开编辑页面' });
  await leave.getByText('当前修改尚未保存，离开后这些修改将丢失。').waitFor();
  await leave.getByRole('button', { name: '放弃修改并离开' }).click();
  await page.getByRole('tab', { name: '内容概览' }).waitFor();
  await page.getByRole('heading', { level: 1, name: '同事的标题' }).waitFor();
  assert.deepEqual(editorBack, await look(page.getByRole('button', { name: '返回内容列表' })));

  // The editor opened from a detail page shown earlier starts from the service's latest revision.
  const third = await suite.standin.service('PATCH', `/api/v1/contents/${content.id}`, {
    token: users.admin.token,
    body: { expectedRevision: 2, title: '第三版' },
  });
  assert.equal(third.status, 200);
  await page.getByRole('button', { name: '编辑内容' }).click();
  await page.getByText(/修订 3$/).waitFor();
  await settlesTo(() => title.inputValue(), '第三版', 'the form holds the third revision');
});

test('a save and a copy whose answers were lost are told as unknown, offer no blind retry, and the list read again shows each once', async (t) => {
  const UNKNOWN = '操作结果未知，请刷新列表确认后再重试';
  // The service stores the write, then its answer is cut after the head.
  const lost = { route: true, dropAfterBytes: 1 };
  const session = await open(t, '/contents/new');
  const { page } = session;
  await page.getByRole('heading', { name: '新建内容' }).waitFor();
  await page.getByLabel('标题').fill('回执丢失');
  await suite.standin.queue('POST', '/api/v1/contents', lost);
  await page.getByRole('button', { name: '保存内容' }).click();
  await page.getByText(UNKNOWN).waitFor();
  assert.equal(await page.getByText('保存失败，请重试').count(), 0);
  await session.shot('save-answer-lost');
  await page.getByRole('button', { name: '返回列表' }).click();
  await page.getByRole('alertdialog', { name: '离开编辑页面' }).getByRole('button', { name: '放弃修改并离开' }).click();
  await page.getByText('共 1 条内容').waitFor();

  await suite.standin.queue('POST', `/api/v1/contents/${(await suite.standin.request('GET', 'data')).contents[0].id}/copy`, lost);
  await page.locator('.content-card', { hasText: '回执丢失' }).getByRole('button', { name: '复制' }).click();
  const alert = page.getByRole('alert').filter({ hasText: UNKNOWN });
  await alert.waitFor();
  // The copy is in the list read again; the page offers no retry that would make another.
  await page.getByText('共 2 条内容').waitFor();
  assert.equal(await alert.getByRole('button', { name: '重试' }).count(), 0);
  // The message has a line of its own: the total and the cards under it stay in view.
  const message = await alert.boundingBox();
  const total = await page.getByText('共 2 条内容').boundingBox();
  assert.ok(message.y + message.height <= total.y, JSON.stringify({ message, total }));
  await session.shot('copy-answer-lost');
  const posts = (await suite.standin.received()).filter((r) => r.method === 'POST' && r.path.startsWith('/api/v1/contents'));
  assert.equal(posts.length, 2);
  assert.deepEqual(session.errors, []);
});

test('the list: one search query 250 ms after the last key, archiving the only item of the last page shows page 1', async (t) => {
  for (let i = 0; i < 25; i++) await createContent({ title: `内容 ${String(i).padStart(2, '0')}` });
  const session = await open(t, '/contents', { clock: true });
  const { page } = session;
  await page.getByText('共 25 条内容').waitFor();
  await page.getByRole('button', { name: '下一页' }).click();
  await page.getByText('第 2 页').waitFor();
  await page.locator('.content-card').nth(1).waitFor({ state: 'detached' });
  assert.equal(await page.locator('.content-card').count(), 1);
  await page.locator('.content-card').getByRole('button', { name: '归档' }).click();
  const dialog = page.getByRole('alertdialog', { name: '归档内容' });
  await dialog.getByText(/移入已归档，内容和附件都会保留。/).waitFor();
  await dialog.getByRole('button', { name: '归档' }).click();
  await page.getByText('内容已归档，可在已归档中恢复').waitFor();
  await page.getByText('第 1 页').waitFor();
  await page.getByText('共 24 条内容').waitFor();
  await session.shot('after-archive-page-1');

  await session.pauseClock(60_000);
  const searches = async () => (await suite.standin.received('/api/v1/contents')).filter((r) => r.query.includes('search=%E5'));
  const search = page.getByLabel('搜索名称、标题或正文');
  await search.pressSequentially('内容 0');
  await session.clock.runFor(249);
  assert.equal((await searches()).length, 0);
  await session.clock.runFor(1);
  await suite.standin.waitForReceived(async () => (await searches()).length === 1, 'the search query');
  // The query cache hands answers to the page on timers of its own.
  await session.clock.resume();
  await page.getByText('共 9 条内容').waitFor();
  const sent = await searches();
  assert.equal(sent.length, 1);
  const query = new URLSearchParams(sent[0].query);
  assert.deepEqual([query.get('search'), query.get('offset')], ['内容 0', '0']);

  // A copy opens its own detail page with the notice.
  await page.locator('.content-card', { hasText: '内容 09' }).getByRole('button', { name: '复制' }).click();
  await page.getByText('已创建副本').waitFor();
  await page.getByRole('heading', { level: 1, name: '内容 09' }).waitFor();
  const copies = await suite.standin.received();
  assert.equal(copies.filter((r) => r.method === 'POST' && r.path.endsWith('/copy')).length, 1);
  assert.notEqual(await session.route(), '/contents');
});

test('statistics: six tiles, rates with two decimals, missing values as "—", re-read every 30 s only while shown', async (t) => {
  const measured = await createContent({ title: '有数据' });
  const quiet = await createContent({ title: '没数据' });
  await suite.standin.data({
    contentStatistics: {
      [measured.id]: {
        summary: {
          metrics: { views: 1234567, interactions: 890, engagementRate: 0.05234, likes: 600, comments: null, shares: 40 },
          measuredPosts: 2,
          publishedPosts: 3,
          updatedAt: '2026-03-05T04:07:00Z',
          syncIssues: 1,
        },
        channels: [
          {
            key: 'tiktok',
            name: 'TikTok',
            measuredPosts: 2,
            publishedPosts: 3,
            metrics: { views: 1234567, interactions: 890, engagementRate: 0.05234 },
          },
        ],
        accounts: [
          {
            key: 'a1',
            channel: 'tiktok',
            name: '<b>官方号</b>',
            metrics: { views: 10, likes: 1, comments: 2, shares: 3, engagementRate: 0.6 },
            measuredPosts: 1,
            publishedPosts: 2,
            syncIssues: 1,
          },
        ],
      },
    },
  });
  const session = await open(t, `/contents/${measured.id}`, { clock: true });
  const { page } = session;
  await page.getByRole('tab', { name: '数据统计' }).click();
  // The heading stands while the statistics load; the tiles come with them.
  await page.locator('.statistics-tile dd').first().waitFor();
  const tiles = await page.locator('.statistics-tile dd').allInnerTexts();
  assert.deepEqual(tiles, ['1,234,567', '890', '5.23%', '600', '—', '40']);
  await page.getByText('已采集 2 / 3 条已发布内容', { exact: false }).waitFor();
  await page.getByText('1 条内容同步异常，暂保留已有数据', { exact: false }).waitFor();
  await page.getByText('<b>官方号</b>').waitFor();
  await page.getByText('部分数据待更新').waitFor();
  await session.shot('statistics');

  const path = `/api/v1/contents/${measured.id}/statistics`;
  const reads = async () => (await suite.standin.received(path)).length;
  await session.pauseClock(1000);
  const before = await reads();
  await session.clock.runFor(30_000);
  await suite.standin.waitForReceived(async () => (await reads()) === before + 1, 'a re-read after 30 s');
  await page.getByRole('tab', { name: '内容概览' }).click();
  await session.clock.runFor(61_000);
  assert.equal(await reads(), before + 1);

  await session.clock.resume();
  await session.goto(`/contents/${quiet.id}`);
  // The content before stays shown a moment; its tab is not the one to click.
  await page.getByRole('heading', { level: 1, name: '没数据' }).waitFor();
  await page.getByRole('tab', { name: '数据统计' }).click();
  await page.getByText('暂无营销数据').waitFor();
  await page.getByText('内容发布后，将在这里汇总播放、点赞、评论、分享和互动率。').waitFor();
});
