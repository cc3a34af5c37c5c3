// Collected contents and users against the stand-in: the address holds the
// state (offset rules, filters, paging), the requests it sends, and posts
// written by strangers shown as text only, with only http(s) links and
// pictures, a broken picture asked for once.
import assert from 'node:assert/strict';
import { beforeEach, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
const CONTENTS = '/api/v1/collected-contents';
const HOSTILE = '<img src=x onerror="window.pwned=1"><script>window.pwned=2</script>';
let organization;
let users;

const at = (n) => new Date(Date.parse('2025-03-10T04:00:00Z') - n * 60_000).toISOString();

function author(n) {
  return {
    id: `author-${n}`,
    organizationId: organization.id,
    name: `作者${n}`,
    platformUserId: `pu-${n}`,
    platform: '小红书',
    avatarUrl: '',
    profileUrl: n === 1 ? 'https://example.test/u/1' : '',
    createdAt: at(900),
    updatedAt: at(n),
  };
}

function post(n, fields = {}) {
  return {
    id: `post-${String(n).padStart(2, '0')}`,
    organizationId: organization.id,
    kind: 'text',
    platform: '小红书',
    platformContentId: `pc-${n}`,
    document: { title: `帖子 ${n}`, body: `正文 ${n}` },
    sourceMedia: [],
    metrics: {},
    author: { name: '作者1', platformUserId: 'pu-1' },
    authorId: 'author-1',
    publishedAt: at(1000),
    collectedAt: at(900),
    updatedAt: at(n),
    ...fields,
  };
}

beforeEach(async () => {
  await suite.standin.reset();
  ({ organization, users } = await seedOrganisation(suite.standin, { roles: ['member'] }));
});

async function open(t, route, label, answers = {}) {
  const session = await suite.open(t, { navigate: false, storage: signedInAs(users.member), label, answers, timezoneId: 'Asia/Shanghai' });
  await session.goto(route);
  await session.page.getByRole('heading', { level: 1 }).waitFor();
  return session;
}

const lastQuery = async (path = CONTENTS) => (await suite.standin.received(path)).at(-1)?.query.replace(/^\?/, '');

test("the address: offsets, paging, filters replacing the entry, and a user's contents", async (t) => {
  await suite.standin.data({
    collectedUsers: [author(1)],
    collectedContents: Array.from({ length: 30 }, (_, i) => post(i + 1)),
    platformCatalog: {
      [organization.id]: [
        { name: '小红书', icon: '', url: '', recommended: true, aliases: ['XHS'] },
        { name: '抖音', icon: '', url: '', recommended: true, aliases: [] },
      ],
    },
  });
  const session = await open(t, '/collected-contents', 'collected-address');
  const { page } = session;
  await page.getByText('共 30 条采集内容').waitFor();
  await session.shot('collected-list-first-page');

  for (const [offset, sent] of [
    ['-24', '0'],
    ['1.5', '0'],
    ['2000000', '0'],
    ['1000001', '0'],
    ['1000000', '1000000'],
  ]) {
    await session.goto(`/collected-contents?offset=${offset}`);
    await page.locator('.collected-result, .collected-empty').first().waitFor();
    // The list of the address before stays shown until the page has read the new one.
    await settlesTo(lastQuery, `search=&platform=&kind=&offset=${sent}`, `offset ${offset}`);
  }

  await session.goto('/collected-contents?offset=24');
  await page.getByText('显示 25–30 / 30 条').waitFor();
  await page.getByText('第 2 页').waitFor();
  assert.equal(await page.getByRole('button', { name: '下一页' }).isDisabled(), true);
  assert.equal(await page.locator('.collected-card').count(), 6);
  await session.shot('collected-list-second-page');
  await page.getByRole('button', { name: '上一页' }).click();
  await page.getByText('显示 1–24 / 30 条').waitFor();
  await settlesTo(async () => new URL(await session.route(), 'http://x').searchParams.get('offset'), '0', 'the offset in the address');

  await session.goto('/collected-contents?offset=48&search=%E5%B8%96');
  const entries = await session.historyLength();
  await page.getByRole('button', { name: '采集内容类型' }).click();
  await page.getByRole('option', { name: '视频' }).click();
  await page.getByText('没有符合条件的内容').waitFor();
  await settlesTo(
    async () => new URL(await session.route(), 'http://x').search,
    `?search=${encodeURIComponent('帖')}&kind=video`,
    'the filter in the address',
  );
  await settlesTo(() => session.historyLength(), entries, 'the entry is replaced');
  assert.equal(await lastQuery(), `search=${encodeURIComponent('帖')}&platform=&kind=video&offset=0`);
  assert.equal(await page.locator('.collected-paging').count(), 0, 'no paging for a total of 0');
  await session.shot('collected-filtered-empty');
  await page.getByRole('button', { name: '清除筛选' }).click();
  await page.getByText('共 30 条采集内容').waitFor();

  // The platform filter offers the catalogue; an alias in the address shows as the catalogue's name.
  await page.getByRole('button', { name: '采集平台' }).click();
  await page.getByRole('option', { name: '小红书' }).click();
  const wanted = `search=&platform=${encodeURIComponent('小红书')}&kind=&offset=0`;
  await suite.standin.waitForReceived(
    (all) =>
      all
        .filter((r) => r.path === CONTENTS)
        .at(-1)
        ?.query.replace(/^\?/, '') === wanted,
    'the platform in the query',
  );
  await page.getByText('共 30 条采集内容').waitFor();
  await session.goto('/collected-contents?platform=XHS');
  await page.getByText('没有符合条件的内容').waitFor();
  await settlesTo(() => page.getByRole('button', { name: '采集平台' }).innerText(), '小红书', 'the platform from the address chosen');
  await session.shot('collected-platform-alias');

  await session.goto('/collected-contents/users/author-1?platform=%E6%8A%96%E9%9F%B3');
  await page.getByRole('heading', { name: '作者1' }).waitFor();
  await page.getByText('显示 1–24 / 30 条').waitFor();
  assert.equal(await lastQuery(), 'search=&platform=&kind=&offset=0&authorId=author-1');
  assert.equal(await page.getByRole('button', { name: '采集平台' }).count(), 0);
  await page.getByRole('link', { name: '平台主页' }).waitFor();
  await session.shot('collected-user-detail');

  await page.getByRole('link', { name: '帖子 1', exact: true }).click();
  await page.getByRole('heading', { name: '采集内容详情' }).waitFor();
  await page.getByRole('link', { name: '返回用户详情' }).click();
  await page.getByRole('heading', { name: '用户详情' }).waitFor();

  await session.goto('/collected-contents/users');
  await page.getByRole('link', { name: '查看用户：作者1' }).waitFor();
  assert.equal(await lastQuery('/api/v1/collected-users'), 'search=&platform=&offset=0');
  assert.deepEqual((await page.getByRole('link', { name: '查看用户：作者1' }).innerText()).split('\n'), [
    '作者1',
    'ID：pu-1',
    '小红书',
    '30 条内容',
    '2025/03/10 11:59',
  ]);
  await session.shot('collected-user-list');
});

test('posts by strangers: text only, no markup, only http(s) links and pictures, a broken picture asked for once', async (t) => {
  const broken = `https://${suite.settings.serviceHost}/pictures/broken.png`;
  await suite.standin.data({
    collectedUsers: [{ ...author(2), name: HOSTILE }],
    collectedContents: [
      post(1, {
        kind: 'image',
        document: { title: `标题${HOSTILE}`, body: `第一行\n${HOSTILE}`, hashtags: [HOSTILE], link: 'javascript:window.pwned=3' },
        author: { name: HOSTILE, platformUserId: 'pu-2', avatarUrl: 'data:image/png;base64,AAAA' },
        authorId: 'author-2',
        sourceMedia: [
          { kind: 'image', url: broken },
          { kind: 'video', url: 'data:video/mp4;base64,AAAA' },
          { kind: 'video', url: 'https://video.example.test/v.mp4' },
        ],
        metrics: { likes: 12, [HOSTILE]: HOSTILE },
      }),
    ],
  });
  const session = await open(t, '/collected-contents', 'collected-hostile', { open_external_url: { value: null } });
  const { page, bridge } = session;
  const card = page.locator('.collected-card');
  await card.getByText('图片暂不可用').waitFor();
  const baseline = new Set(bridge.invocations.map((call) => call.name));
  assert.equal(await card.locator('.collected-card-title').innerText(), `标题${HOSTILE}`);
  assert.equal(await card.locator('.collected-author').innerText(), HOSTILE);
  await session.shot('collected-hostile-card');

  await card.locator('.collected-card-title').click();
  await page.getByRole('heading', { name: '采集内容详情' }).waitFor();
  const detail = page.locator('.collected-detail');
  await detail.getByText('媒体来源 3').waitFor();
  assert.equal(await detail.locator('.collected-body').innerText(), `第一行\n${HOSTILE}`);
  assert.equal(await detail.locator('.collected-tags').innerText(), `#${HOSTILE}`);
  assert.deepEqual(await detail.locator('.collected-metrics dt').allInnerTexts(), ['点赞', HOSTILE]);
  assert.equal(await detail.getByText('查看原文').evaluate((element) => element.tagName), 'SPAN', 'a javascript: link is text');
  assert.deepEqual(
    await detail
      .locator('.collected-media li')
      .evaluateAll((items) =>
        items.map((item) => [item.innerText.replace(/\s+/g, ' ').trim(), item.querySelector('a')?.getAttribute('href') ?? null]),
      ),
    [
      ['图片暂不可用 原图 1', broken],
      ['视频 1', null],
      ['视频 2', 'https://video.example.test/v.mp4'],
    ],
  );
  const link = detail.getByRole('link', { name: '视频 2' });
  assert.deepEqual([await link.getAttribute('target'), await link.getAttribute('rel')], ['_blank', 'noopener noreferrer']);
  await session.shot('collected-hostile-detail');

  assert.equal(await page.evaluate(() => window.pwned), undefined);
  assert.equal(await page.locator('img[src="x"], main script').count(), 0);
  assert.equal(await page.locator('img[src^="data:"]').count(), 0);
  assert.deepEqual(
    bridge.invocations.filter((call) => !baseline.has(call.name)),
    [],
  );
  assert.equal((await suite.standin.received('/pictures/broken.png')).length, 1, 'the broken picture is asked for once');

  // In the desktop a link leaves only through the frame's interceptor, to the system browser.
  await link.click();
  await bridge.waitForCalls('open_external_url', 1);
  assert.deepEqual(
    bridge.calls('open_external_url').map((call) => call.args),
    [{ url: 'https://video.example.test/v.mp4' }],
  );
  assert.equal(session.page.context().pages().length, 1, 'no second window');

  const asked = (await suite.standin.received()).length;
  await session.goto('/collected-contents/%2E%2E');
  await page.getByRole('alert').getByText('请求失败（404）').waitFor();
  assert.deepEqual(
    (await suite.standin.received()).slice(asked).filter((r) => r.path.startsWith(`${CONTENTS}/`)),
    [],
  );
  await session.shot('collected-dot-dot-id');
});
