// The AI workbenches against the stand-in: the writing panel in the content
// editor (polling, applying a draft without overwriting edits made
// meanwhile, the body limit, image import through the editor) and the image
// studio of the media library; submissions that survive time-outs, lost
// answers and reloads without a second job; keys kept apart per user; AI
// texts and addresses shown safely.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { beforeEach, test } from 'node:test';

import { pngBytes } from './harness/media-files.mjs';
import { seedOrganisation, signedInAs, TOKEN_KEY } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { eventually, settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
let organization;
let users;

const GENERATIONS = '/api/v1/content-ai/generations';
const OPERATIONS = '/api/v1/ai/operations';

beforeEach(async () => {
  await suite.standin.reset();
  ({ organization, users } = await seedOrganisation(suite.standin, { roles: ['member', 'admin'] }));
});

const scopeOf = (user) => `${organization.id}:${user.id}`;

async function createContent(fields) {
  const answer = await suite.standin.service('POST', '/api/v1/contents', {
    token: users.member.token,
    body: { expectedRevision: 0, ...fields },
  });
  assert.equal(answer.status, 201, await answer.clone().text());
  return answer.json();
}

function images(count) {
  return Array.from({ length: count }, (_, i) => ({
    id: randomUUID(),
    organizationId: organization.id,
    kind: 'image',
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

const posted = async (path) => (await suite.standin.received(path)).filter((r) => r.method === 'POST').map((r) => JSON.parse(r.body));

/**
 * With the page's clock paused, moves it on in small steps until `locator`
 * shows: the query cache hands answers to the page on a zero-delay timer.
 */
async function tickUntil(session, locator) {
  await eventually(
    async () => {
      if (await locator.isVisible()) return true;
      await session.clock.runFor(20);
      return false;
    },
    { what: 'the page to show the answer' },
  );
}

/** Moves an AI job on at the service: merges `patch` into its record. */
async function advance(list, id, patch) {
  const data = await suite.standin.request('GET', 'data');
  const records = data[list].map((record) => (record.id === id ? { ...record, ...patch } : record));
  await suite.standin.data({ [list]: records });
}

test('writing panel: polled every 2 s, a draft applied only after the edits made meanwhile were seen twice, attributed on save; the body limit', async (t) => {
  const content = await createContent({ title: '原标题', body: '原正文', hashtags: ['旧话题'] });
  const session = await open(t, `/contents/${content.id}/edit`, { clock: true });
  const { page } = session;
  const panel = page.locator('.ai-panel');
  await page.getByRole('button', { name: 'AI 创作', exact: true }).click();
  await panel.getByLabel('创作要求').fill('写一段春季新品介绍');
  await panel.getByRole('button', { name: '生成文案' }).click();
  await panel.getByText('排队中').waitFor();
  const [request] = await posted(GENERATIONS);
  assert.deepEqual(
    { mode: request.mode, context: request.context, images: request.images, contentId: request.contentId, language: request.language },
    {
      mode: 'write',
      context: { title: '原标题', body: '原正文', hashtags: ['旧话题'] },
      images: 0,
      contentId: content.id,
      language: '中文',
    },
  );
  await settlesTo(
    () => session.localStorage(`ostrelin.content-ai.active:${scopeOf(users.member)}:${content.id}`),
    request.id,
    'the generation remembered',
  );

  // The running generation is read again every 2,000 ms.
  await session.pauseClock(500);
  const reads = async () => (await suite.standin.received(`${GENERATIONS}/${request.id}`)).length;
  await advance('contentAiGenerations', request.id, { state: 'running' });
  await session.clock.runFor(2_000);
  await tickUntil(session, panel.getByText('正在生成，可以继续编辑或关闭面板，稍后从记录查看。'));
  await page.getByLabel('正文').fill('我改过的正文');
  await advance('contentAiGenerations', request.id, {
    state: 'succeeded',
    draft: { title: '新标题', body: '<img src=x onerror=alert(1)>', hashtags: ['新品', '春季'] },
  });
  const before = await reads();
  await session.clock.runFor(2_000);
  await eventually(async () => (await reads()) > before, { what: 'the next read' });
  assert.equal(await reads(), before + 1, 'one read in 2,000 ms');
  await tickUntil(session, panel.getByTestId('draft-body').getByText('<img src=x onerror=alert(1)>'));
  await session.clock.resume();
  assert.equal(await panel.locator('img').count(), 0, 'an AI draft is text, not markup');
  assert.equal(await panel.getByTestId('draft-hashtags').innerText(), '#新品 #春季');
  await session.shot('draft-shown');

  await panel.getByRole('button', { name: '采用文案' }).click();
  await panel.getByText('生成期间内容有修改').waitFor();
  assert.match(await panel.getByTestId('compare-current').innerText(), /我改过的正文/);
  await page.getByLabel('正文').fill('又改了一次');
  await panel.getByRole('button', { name: '确认替换文案' }).click();
  await panel.getByText('内容又有修改，请重新确认下方差异。').waitFor();
  assert.match(await panel.getByTestId('compare-current').innerText(), /又改了一次/);
  assert.equal(await page.getByLabel('正文').inputValue(), '又改了一次', 'nothing applied before the second confirmation');
  await session.shot('draft-compared-again');
  await panel.getByRole('button', { name: '确认替换文案' }).click();
  await panel.waitFor({ state: 'detached' });
  await settlesTo(
    async () => [
      await page.getByLabel('标题').inputValue(),
      await page.getByLabel('正文').inputValue(),
      await page.getByLabel('话题标签').inputValue(),
    ],
    ['新标题', '<img src=x onerror=alert(1)>', '新品，春季'],
    'the draft applied',
  );
  await settlesTo(
    () => session.localStorage(`ostrelin.content-ai.active:${scopeOf(users.member)}:${content.id}`),
    null,
    'the generation forgotten',
  );
  await page.getByRole('button', { name: '保存内容' }).click();
  await page.getByRole('tab', { name: '内容概览' }).waitFor();
  const saved = (await suite.standin.received(`/api/v1/contents/${content.id}`))
    .filter((r) => r.method === 'PATCH')
    .map((r) => JSON.parse(r.body));
  assert.deepEqual(saved.at(-1).aiSources, [{ generationId: request.id, fields: ['title', 'body', 'hashtags'] }]);
  assert.equal(saved.at(-1).aiSessionId, request.sessionId);

  // Appending: past 50,000 code points refused with the body unchanged; exactly 50,000 (an emoji is one) taken.
  await page.getByRole('button', { name: '编辑内容' }).click();
  await page.getByLabel('正文').fill('正文');
  await page.getByRole('button', { name: 'AI 创作', exact: true }).click();
  await panel.getByRole('tab', { name: '创作' }).waitFor();
  await panel.getByLabel('创作要求').fill('写长文');
  await panel.getByRole('button', { name: '生成文案' }).click();
  await panel.getByText('排队中').waitFor();
  const second = (await posted(GENERATIONS)).at(-1);
  assert.equal(second.sessionId, request.sessionId, 'one AI session per content');
  await advance('contentAiGenerations', second.id, {
    state: 'succeeded',
    draft: { title: '', body: `😀${'字'.repeat(49_996)}`, hashtags: [] },
  });
  await panel.getByRole('button', { name: '采用文案' }).waitFor();
  const appendToBody = async () => {
    await panel.getByRole('button', { name: '更多采用方式' }).click();
    await page.getByRole('menuitem', { name: '追加到正文' }).click();
  };
  await appendToBody();
  await panel.getByText('采用后正文超过 50,000 字，请先复制并整理内容。').waitFor();
  assert.equal(await page.getByLabel('正文').inputValue(), '正文');
  await session.shot('append-refused');
  await page.getByLabel('正文').fill('正');
  await appendToBody();
  await panel.getByText('已采用正文，保存内容后生效。').waitFor();
  const body = await page.getByLabel('正文').inputValue();
  assert.equal([...body].length, 50_000);
  assert.ok(body.startsWith('正\n\n😀字'));
  await page.getByText('50,000 / 50,000 字').waitFor();
  assert.deepEqual(session.errors, []);
});

test('the mend and the keys: a 408 keeps the request and its id, a 400 ends it; the first save of a new content forgets its AI keys; another user sees none of them', async (t) => {
  const session = await open(t, '/contents/new');
  const { page } = session;
  const panel = page.locator('.ai-panel');
  const newKeys = (user) => [`ostrelin.content-ai.session:${scopeOf(user)}:new`, `ostrelin.content-ai.active:${scopeOf(user)}:new`];
  await page.getByRole('button', { name: 'AI 创作', exact: true }).click();
  await panel.getByLabel('创作要求').fill('第一条');

  let settle = await suite.standin.failNext('POST', GENERATIONS, { status: 408, json: { message: '请求超时' } });
  await panel.getByRole('button', { name: '生成文案' }).click();
  await panel.getByText('请求超时。点击“重试提交”确认本次请求。').waitFor();
  await settle();
  await panel.getByText('上次提交尚未确认，重试不会重复生成。').waitFor();
  assert.equal(await panel.getByLabel('创作要求').isDisabled(), true);
  await session.shot('timed-out-kept');
  await panel.getByRole('button', { name: '重试提交' }).click();
  await panel.getByText('排队中').waitFor();
  const [timedOut, ...resent] = await posted(GENERATIONS);
  for (const body of resent) assert.deepEqual(body, timedOut, 'the same request, unchanged (same id)');
  assert.equal(resent.contentId, undefined);

  settle = await suite.standin.failNext('POST', GENERATIONS, { status: 400, json: { message: '要求无效' } });
  await panel.getByRole('tab', { name: '调整要求' }).click();
  await settlesTo(() => panel.getByLabel('创作要求').inputValue(), '第一条');
  await panel.getByRole('button', { name: '生成文案' }).click();
  await panel.getByText('要求无效', { exact: true }).waitFor();
  await settle();
  assert.equal(await panel.getByText('上次提交尚未确认，重试不会重复生成。').count(), 0);
  await panel.getByRole('button', { name: '生成文案' }).click();
  await panel.getByText('排队中').waitFor();
  const [refused, fresh] = (await posted(GENERATIONS)).slice(-2);
  assert.notEqual(fresh.id, refused.id, 'after a definite refusal the next submission is a new request');
  assert.equal(fresh.sessionId, timedOut.sessionId);

  // Another member in the same browser: no active generation of the first one's.
  const [sessionKey, activeKey] = newKeys(users.member);
  await settlesTo(() => session.localStorage(activeKey), fresh.id, 'the new generation remembered');
  await page.evaluate(([key, token]) => window.localStorage.setItem(key, token), [TOKEN_KEY, users.admin.token]);
  await page.reload();
  await page.getByRole('button', { name: 'AI 创作', exact: true }).click();
  await panel.getByLabel('创作要求').waitFor();
  assert.equal(await panel.getByRole('tab', { name: '查看结果' }).count(), 0);
  await page.evaluate(([key, token]) => window.localStorage.setItem(key, token), [TOKEN_KEY, users.member.token]);
  await page.reload();

  // The first save of the new content forgets its "new" keys; the next new content starts a fresh session.
  await page.getByLabel('标题').fill('新内容');
  await page.getByRole('button', { name: '保存内容' }).click();
  await page.getByRole('tab', { name: '内容概览' }).waitFor();
  const created = (await posted('/api/v1/contents')).at(-1);
  assert.equal(created.aiSessionId, timedOut.sessionId);
  await settlesTo(
    async () => [await session.localStorage(sessionKey), await session.localStorage(activeKey)],
    [null, null],
    'the keys of the new content forgotten',
  );
  await session.goto('/contents/new');
  await page.getByRole('button', { name: 'AI 创作', exact: true }).click();
  await panel.getByRole('tab', { name: '创作' }).waitFor();
  await panel.getByLabel('创作要求').fill('第二条内容');
  await panel.getByRole('button', { name: '生成文案' }).click();
  await panel.getByText('排队中').waitFor();
  const last = (await posted(GENERATIONS)).at(-1);
  assert.notEqual(last.sessionId, timedOut.sessionId);

  // A queued generation can be cancelled; the result and the history are read again.
  await panel.getByRole('button', { name: '取消排队' }).click();
  await panel.getByText('已取消').waitFor();
  await panel.getByRole('tab', { name: '生成记录' }).click();
  await panel.locator('.ai-history-row', { hasText: '第二条内容' }).getByText('已取消').waitFor();
  assert.equal((await suite.standin.request('GET', 'data')).contentAiGenerations.find((g) => g.id === last.id).state, 'cancelled');
  await session.shot('cancelled-in-history');
  assert.deepEqual(session.errors, []);
});

/** A content's editor with the AI panel open; `openPanel` opens it again. */
async function editorWithPanel(t) {
  const content = await createContent({ title: '标题', body: '正文' });
  const session = await open(t, `/contents/${content.id}/edit`);
  const { page } = session;
  const panel = page.locator('.ai-panel');
  const openPanel = async () => {
    await page.getByRole('button', { name: 'AI 创作', exact: true }).click();
    await panel.getByLabel('创作要求').waitFor();
  };
  await openPanel();
  return { content, session, page, panel, openPanel };
}

test("writing panel: a submission the service has not decided on (a lost answer, its 429, a proxy's 503 page) is kept through closing the panel and leaving the content, and resent with its id", async (t) => {
  const { content, session, page, panel, openPanel } = await editorWithPanel(t);
  const UNCONFIRMED = '上次提交尚未确认，重试不会重复生成。';
  await panel.getByLabel('创作要求').fill('写一段开场白');
  const undecided = [
    ['the answer lost after it was stored', { route: true, dropAfterBytes: 1 }, '生成文案'],
    ["the service's 429", { status: 429, json: { message: '请求过于频繁' } }, '重试提交'],
    ["a proxy's 503 page", { status: 503, headers: { 'content-type': 'text/html' }, body: '<html>503</html>' }, '重试提交'],
  ];
  for (const [what, answer, button] of undecided) {
    const before = (await posted(GENERATIONS)).length;
    await suite.standin.queue('POST', GENERATIONS, answer);
    await panel.getByRole('button', { name: button }).click();
    await settlesTo(async () => (await posted(GENERATIONS)).length, before + 1, `sent, then ${what}`);
    await panel.getByText(UNCONFIRMED).waitFor();
    // Closed and opened again, or the content left and opened again: still the same request.
    await panel.getByRole('button', { name: '关闭 AI 创作' }).click();
    if (what === "the service's 429") {
      await session.goto('/contents');
      await page.getByRole('heading', { name: '内容管理' }).waitFor();
      await session.goto(`/contents/${content.id}/edit`);
    }
    await openPanel();
    await panel.getByText(UNCONFIRMED).waitFor();
    assert.equal(await panel.getByLabel('创作要求').isDisabled(), true, `the form locked after ${what}`);
    assert.equal(await panel.getByLabel('创作要求').inputValue(), '写一段开场白');
  }
  await session.shot('writing-undecided-kept');
  await panel.getByRole('button', { name: '重试提交' }).click();
  await panel.getByText('排队中').waitFor();
  const sent = await posted(GENERATIONS);
  assert.equal(sent.length, 4);
  assert.equal(new Set(sent.map((body) => body.id)).size, 1, 'one id for every submission');
  assert.equal((await suite.standin.request('GET', 'data')).contentAiGenerations.filter((g) => g.instruction === '写一段开场白').length, 1);
  assert.deepEqual(session.errors, []);
});

test('a submission still under way when the writing panel or the image studio is shown again waits there: nothing is sent twice', async (t) => {
  const { content, session, page, panel, openPanel } = await editorWithPanel(t);
  await panel.getByLabel('创作要求').fill('慢一点的回答');
  // The service stores the generation and answers 6 s later; meanwhile the content is left and opened again.
  await suite.standin.queue('POST', GENERATIONS, { route: true, delayMs: 6_000 });
  await panel.getByRole('button', { name: '生成文案' }).click();
  await settlesTo(async () => (await posted(GENERATIONS)).length, 1, 'the generation asked for');
  await session.goto('/contents');
  await page.getByRole('heading', { name: '内容管理' }).waitFor();
  await session.goto(`/contents/${content.id}/edit`);
  await openPanel();
  const waiting = panel.getByRole('button', { name: '正在提交…' });
  await waiting.waitFor();
  assert.equal(await waiting.isDisabled(), true);
  await session.shot('writing-under-way-again');
  // Answered: the panel shown again offers the generation's result.
  await panel.getByRole('tab', { name: '查看结果' }).waitFor({ timeout: 15_000 });
  assert.equal(await panel.getByRole('button', { name: '重试提交' }).count(), 0);
  assert.equal((await posted(GENERATIONS)).length, 1);

  await session.goto('/media');
  await page.getByRole('button', { name: 'AI 生成图片' }).click();
  const studio = page.getByRole('dialog', { name: 'AI 生成图片' });
  await studio.getByLabel('图片描述').fill('一只慢猫');
  await suite.standin.queue('POST', OPERATIONS, { route: true, delayMs: 6_000 });
  await studio.getByRole('button', { name: '生成图片' }).click();
  await settlesTo(async () => (await posted(OPERATIONS)).length, 1, 'the operation asked for');
  await studio.getByRole('button', { name: '关闭图片工作台' }).click();
  await page.getByRole('button', { name: 'AI 生成图片' }).click();
  const studioWaiting = studio.getByRole('button', { name: '正在提交…' });
  await studioWaiting.waitFor();
  assert.equal(await studioWaiting.isDisabled(), true);
  await studio.locator('.ai-state', { hasText: '排队中' }).first().waitFor({ timeout: 15_000 });
  assert.equal((await posted(OPERATIONS)).length, 1);
  assert.deepEqual(session.errors, []);
});

test('import: an edited image replaces its source only while attached, nothing is imported at 40 attachments, a success adds the AI image; non-web result addresses and plain-text copies', async (t) => {
  const media = images(40);
  await suite.standin.data({ media, mediaBytes: { [media[1].id]: pngBytes(8, 8, 3).toString('base64') } });
  const content = await createContent({ title: '图集', body: '正文', mediaIds: media.map((m) => m.id) });
  // A text the service could not structure, shown as the active generation.
  const plain = randomUUID();
  const text = '<b>加粗</b> & <i>原文</i>';
  await suite.standin.data({
    contentAiGenerations: [
      {
        id: plain,
        organizationId: organization.id,
        userId: users.member.id,
        sessionId: randomUUID(),
        contentId: content.id,
        state: 'succeeded',
        mode: 'write',
        input: { mode: 'write', context: { title: '图集', body: '正文', hashtags: [] } },
        draft: null,
        operation: { result: { text, images: [] } },
        instruction: '写一段',
        modelName: '文案助手',
        createdAt: new Date().toISOString(),
      },
    ],
  });
  const session = await open(t, `/contents/${content.id}/edit`, {
    storage: { [`ostrelin.content-ai.active:${scopeOf(users.member)}:${content.id}`]: plain },
  });
  const { page } = session;
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: session.origin });
  await page.getByText('附件 40 / 40').waitFor();
  const panel = page.locator('.ai-panel');
  await page.getByRole('button', { name: 'AI 创作', exact: true }).click();
  await panel.getByText('可将以下内容作为正文使用。').waitFor();
  assert.equal(await panel.getByTestId('result-text').innerText(), text);
  await panel.getByRole('button', { name: '复制原文' }).click();
  await panel.getByText('已复制原文。').waitFor();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), text);

  await page.getByRole('button', { name: `AI 修改 ${media[0].name}` }).click();
  await panel.getByLabel('修改要求').fill('背景换成海边');
  await panel.getByText('原图', { exact: true }).waitFor();
  await panel.getByRole('button', { name: '生成图片' }).click();
  await panel.getByText('排队中').waitFor();
  const request = (await posted(GENERATIONS)).at(-1);
  assert.deepEqual(
    { mode: request.mode, images: request.images, sourceMediaId: request.sourceMediaId, size: request.size, quality: request.quality },
    { mode: 'image', images: 1, sourceMediaId: media[0].id, size: '1024x1024', quality: 'standard' },
  );
  const good = `${suite.standin.origin}/storage/media/${media[1].id}`;
  await advance('contentAiGenerations', request.id, {
    state: 'succeeded',
    operation: {
      result: { text: '', images: [{ url: good }, { url: 'javascript:alert(1)' }, { url: 'data:image/png;base64,iVBORw0KGgo=' }] },
    },
  });
  const figure = (n) => panel.getByRole('figure', { name: `配图 ${n}` });
  await figure(3).waitFor();
  assert.equal(await figure(1).locator('img').getAttribute('src'), good);
  for (const n of [2, 3]) {
    assert.equal(await figure(n).locator('img').count(), 0, 'only http(s) result images are shown');
    await figure(n).getByText('图片暂时无法显示').waitFor();
  }
  await session.shot('image-results');

  const imports = async () => (await suite.standin.received()).filter((r) => r.path.endsWith('/import')).length;
  await figure(1).getByRole('button', { name: '作为新附件添加' }).click();
  await panel.getByText('每条内容最多 40 个附件，请先移除部分附件。').waitFor();
  assert.equal(await imports(), 0);
  assert.equal(await figure(1).getByRole('button', { name: '替换原图' }).isEnabled(), true);

  await page.getByRole('button', { name: `移除 ${media[0].name}` }).click();
  await page.getByText('附件 39 / 40').waitFor();
  await settlesTo(() => figure(1).getByRole('button', { name: '替换原图' }).isDisabled(), true, 'no original to replace');
  await panel.getByText('原图已不在当前附件中，请作为新附件添加。').waitFor();
  await figure(1).getByRole('button', { name: '作为新附件添加' }).click();
  await panel.getByText('已加入附件，请保存内容。').waitFor();
  await page.getByText('附件 40 / 40').waitFor();
  assert.equal(await imports(), 1);
  const added = (await suite.standin.request('GET', 'data')).media.find((m) => m.sourceType === 'ai_generation');
  assert.match(await page.locator('.attachment-row').last().locator('.attachment-meta').innerText(), /AI 生成/);
  await session.shot('image-imported');
  await page.getByRole('button', { name: '保存内容' }).click();
  await page.getByRole('tab', { name: '内容概览' }).waitFor();
  const saved = (await suite.standin.received(`/api/v1/contents/${content.id}`))
    .filter((r) => r.method === 'PATCH')
    .map((r) => JSON.parse(r.body))
    .at(-1);
  assert.equal(saved.mediaIds.at(-1), added.id);
  assert.equal(saved.mediaIds.includes(media[0].id), false);
  assert.deepEqual(session.errors, []);
});

test('image studio: a lost answer survives a reload and is resent with its key; 408 keeps and 422 ends a request; results join the library; another user sees no pending request', async (t) => {
  const [photo] = images(1);
  await suite.standin.data({ media: [photo], mediaBytes: { [photo.id]: pngBytes(8, 8, 1).toString('base64') } });
  const session = await open(t, '/media', { clock: true });
  const { page } = session;
  const pendingKey = `ostrelin.media.pending:${scopeOf(users.member)}`;
  let settle;
  const studio = page.getByRole('dialog', { name: 'AI 编辑图片' });
  await page.locator('.media-card', { hasText: photo.name }).getByRole('button', { name: 'AI 编辑' }).click();
  await studio.getByText(`原图：${photo.name}`).waitFor();
  await studio.getByLabel('修改要求').fill('换成海边');
  settle = await suite.standin.failNext('POST', OPERATIONS, { drop: true });
  await studio.getByRole('button', { name: '生成修改版' }).click();
  // The notice shows as soon as the request is stored; the lost answer only
  // once the browser has given up on it.
  await studio.getByText('上次提交尚未确认。重试将复用原请求，不会重复生成。').waitFor();
  await studio.getByRole('alert').getByText('操作失败，请重试').waitFor();
  await settle();
  const [lost] = await posted(OPERATIONS);
  assert.deepEqual(
    { inputImage: lost.inputImage, metadata: lost.metadata, images: lost.images },
    { inputImage: { mediaId: photo.id }, metadata: { source: 'media_library' }, images: 1 },
  );
  assert.deepEqual(JSON.parse(await session.localStorage(pendingKey)), lost);

  // Another member in the same browser sees no pending request.
  await page.evaluate(([key, token]) => window.localStorage.setItem(key, token), [TOKEN_KEY, users.admin.token]);
  await page.reload();
  await page.getByRole('button', { name: 'AI 生成图片' }).click();
  const generate = page.getByRole('dialog', { name: 'AI 生成图片' });
  await generate.getByLabel('图片描述').waitFor();
  assert.equal(await generate.getByLabel('图片描述').isDisabled(), false);
  assert.equal(await generate.getByRole('button', { name: '重试提交' }).count(), 0);
  await generate.getByRole('button', { name: '关闭图片工作台' }).click();
  await page.evaluate(([key, token]) => window.localStorage.setItem(key, token), [TOKEN_KEY, users.member.token]);

  await page.reload();
  await page.getByRole('button', { name: 'AI 生成图片' }).click();
  await generate.getByRole('button', { name: '重试提交' }).waitFor();
  await settlesTo(() => generate.getByLabel('图片描述').isDisabled(), true, 'the pending request keeps its description');
  await settlesTo(() => generate.getByLabel('图片描述').inputValue(), '换成海边', 'the description restored');
  await session.shot('studio-pending-after-reload');
  settle = await suite.standin.failNext('POST', OPERATIONS, { status: 408, json: { message: '请求超时' } });
  await generate.getByRole('button', { name: '重试提交' }).click();
  await generate.getByText('请求超时').waitFor();
  await settle();
  assert.notEqual(await session.localStorage(pendingKey), null, 'a 408 keeps the request');
  await generate.getByRole('button', { name: '重试提交' }).click();
  await generate.locator('.ai-state', { hasText: '排队中' }).first().waitFor();
  const sent = await posted(OPERATIONS);
  assert.ok(sent.length >= 3);
  assert.deepEqual(new Set(sent.map((body) => body.idempotencyKey)), new Set([lost.idempotencyKey]));
  await settlesTo(() => session.localStorage(pendingKey), null, 'the confirmed request forgotten');
  const operations = (await suite.standin.request('GET', 'data')).aiOperations;
  assert.equal(operations.length, 1);
  await settlesTo(() => session.localStorage(`ostrelin.media.active:${scopeOf(users.member)}`), operations[0].id, 'the task remembered');

  // The current task is read every 2,000 ms; once it succeeds its pictures are in the library.
  await session.pauseClock(500);
  await advance('aiOperations', operations[0].id, { state: 'succeeded' });
  await session.clock.runFor(2_000);
  await tickUntil(session, generate.getByText('图片已保存到素材库。'));
  await session.clock.resume();
  await generate.locator('.ai-result-grid img').first().waitFor();
  await generate.getByRole('button', { name: '下载' }).waitFor();
  await session.shot('studio-result');
  await generate.getByRole('button', { name: '关闭图片工作台' }).click();
  await page
    .locator('.media-card', { hasText: `AI-${operations[0].id.slice(0, 8)}` })
    .getByText('AI 生成')
    .waitFor();

  // A 422 ends the request: the form is free again and the next one has a new key.
  await page.getByRole('button', { name: 'AI 生成图片' }).click();
  await generate.getByLabel('图片描述').fill('一只猫');
  settle = await suite.standin.failNext('POST', OPERATIONS, { status: 422, json: { message: '描述不合规' } });
  await generate.getByRole('button', { name: '生成图片' }).click();
  await generate.getByText('描述不合规').waitFor();
  await settle();
  await settlesTo(() => session.localStorage(pendingKey), null, 'the refused request forgotten');
  await settlesTo(() => generate.getByLabel('图片描述').isDisabled(), false, 'the form free again');
  await generate.getByRole('button', { name: '生成图片' }).click();
  await generate.locator('.ai-state', { hasText: '排队中' }).first().waitFor();
  const [refused, next] = (await posted(OPERATIONS)).slice(-2);
  assert.notEqual(next.idempotencyKey, refused.idempotencyKey);
  assert.deepEqual(session.errors, []);
});

/**
 * A content with one attached image and, as its active generation, a finished
 * image generation (an edit of that image with `edit`), its result view open.
 */
async function imageResult(t, { edit = false } = {}) {
  const media = images(1);
  await suite.standin.data({ media, mediaBytes: { [media[0].id]: pngBytes(8, 8, 3).toString('base64') } });
  const content = await createContent({ title: '图集', body: '正文', mediaIds: [media[0].id] });
  const generation = randomUUID();
  const input = { mode: 'image', context: { title: '图集', body: '正文', hashtags: [] }, ...(edit ? { sourceMediaId: media[0].id } : {}) };
  await suite.standin.data({
    contentAiGenerations: [
      {
        id: generation,
        organizationId: organization.id,
        userId: users.member.id,
        sessionId: randomUUID(),
        contentId: content.id,
        state: 'succeeded',
        mode: 'image',
        input,
        draft: null,
        operation: { result: { text: '', images: [{ url: `${suite.standin.origin}/storage/media/${media[0].id}` }] } },
        instruction: '画一张',
        modelName: '图片助手',
        createdAt: new Date().toISOString(),
      },
    ],
  });
  const session = await open(t, `/contents/${content.id}/edit`, {
    storage: { [`ostrelin.content-ai.active:${scopeOf(users.member)}:${content.id}`]: generation },
  });
  const { page } = session;
  await page.getByText('附件 1 / 40').waitFor();
  const panel = page.locator('.ai-panel');
  await page.getByRole('button', { name: 'AI 创作', exact: true }).click();
  const figure = panel.getByRole('figure', { name: '配图 1' });
  const importPath = `${GENERATIONS}/${generation}/images/0/import`;
  const imports = async () => (await suite.standin.received(importPath)).filter((r) => r.method === 'POST').length;
  const aiMedia = async () => (await suite.standin.request('GET', 'data')).media.filter((m) => m.sourceType === 'ai_generation').length;
  return { content, session, page, panel, figure, importPath, imports, aiMedia };
}

const UNKNOWN = '操作结果未知，请刷新列表确认后再重试';

test("import: the service's own 429 or a 503 took nothing: the picture tells the service's message and is offered again at once", async (t) => {
  const { session, panel, figure, importPath, imports, aiMedia } = await imageResult(t, { edit: true });
  const BUTTONS = ['替换原图', '作为新附件添加', '设为封面'];
  const offered = async (what) => {
    for (const name of BUTTONS) await settlesTo(() => figure.getByRole('button', { name }).isEnabled(), true, `${name} after ${what}`);
    assert.equal(await figure.getByText(UNKNOWN).count(), 0, `not told as unknown after ${what}`);
  };
  await offered('opening');
  const notTaken = [
    ["the service's 429", '替换原图', { status: 429, json: { message: '请求过于频繁，请稍后再试' } }, '请求过于频繁，请稍后再试'],
    ["the service's 503", '设为封面', { status: 503, json: { message: '服务繁忙，请稍后再试' } }, '服务繁忙，请稍后再试'],
    [
      "a proxy's 503 page",
      '作为新附件添加',
      { status: 503, headers: { 'content-type': 'text/html' }, body: '<html>503</html>' },
      '请求失败（503）',
    ],
  ];
  for (const [what, button, answer, message] of notTaken) {
    await suite.standin.queue('POST', importPath, answer);
    await figure.getByRole('button', { name: button }).click();
    await panel.getByText(`${message}。可再次尝试加入图片。`).waitFor();
    await offered(what);
    if (what === "the service's 429") {
      await figure.getByRole('button', { name: '设为封面' }).scrollIntoViewIfNeeded();
      await session.shot('image-import-not-taken');
    }
  }
  // Shown again from the history: still offered.
  await panel.getByRole('tab', { name: '生成记录' }).click();
  await panel.locator('.ai-history-row', { hasText: '画一张' }).click();
  await offered('the history and back');
  await figure.getByRole('button', { name: '替换原图' }).click();
  await panel.getByText('已替换原图，请保存内容。').waitFor();
  assert.equal(await imports(), 4);
  assert.equal(await aiMedia(), 1, 'stored once');
  assert.deepEqual(session.errors, []);
});

test('import: a picture whose import answer was lost after it was stored is told as unknown and not offered again, in the history and back, or the content list and back, until the library has been read again or the window reloaded', async (t) => {
  const { content, session, page, panel, figure, importPath, imports, aiMedia } = await imageResult(t);
  await suite.standin.queue('POST', importPath, { route: true, dropAfterBytes: 1 });
  await figure.getByRole('button', { name: '加入附件' }).click();
  await panel.getByText(UNKNOWN).waitFor();
  await settlesTo(() => figure.getByRole('button', { name: '加入附件' }).isDisabled(), true, 'the picture not offered again');
  assert.equal(await figure.getByRole('button', { name: '设为封面' }).isDisabled(), true);
  await session.shot('image-import-answer-lost');

  // The picture stays guarded wherever the result is shown again in this window.
  const guarded = async (what) => {
    await figure.getByText(UNKNOWN).waitFor();
    for (const name of ['加入附件', '设为封面']) {
      assert.equal(await figure.getByRole('button', { name }).isDisabled(), true, `${name} after ${what}`);
    }
  };
  const backToResult = async () => {
    await session.goto(`/contents/${content.id}/edit`);
    await page.getByText('附件 1 / 40').waitFor();
    await page.getByRole('button', { name: 'AI 创作', exact: true }).click();
    await figure.waitFor();
  };
  await panel.getByRole('tab', { name: '生成记录' }).click();
  await panel.locator('.ai-history-row', { hasText: '画一张' }).click();
  await figure.waitFor();
  await guarded('the history and back');
  await page.evaluate(() => (window.stayedInPage = true));
  await session.goto('/contents');
  await page.getByRole('heading', { name: '内容管理' }).waitFor();
  await backToResult();
  assert.equal(await page.evaluate(() => window.stayedInPage), true);
  await guarded('the content list and back');
  await session.shot('image-import-guarded-after-coming-back');
  assert.equal(await imports(), 1);
  assert.equal(await aiMedia(), 1);

  // The person reads the library as told: it shows the stored picture, and the picture is offered again.
  await session.goto('/media');
  await page.getByRole('heading', { name: '素材管理' }).waitFor();
  await page.locator('.media-card', { hasText: 'AI-' }).first().waitFor();
  await session.shot('image-import-library-read');
  await backToResult();
  assert.equal(await page.evaluate(() => window.stayedInPage), true);
  await settlesTo(() => figure.getByRole('button', { name: '加入附件' }).isDisabled(), false, 'offered again after the library was read');
  assert.equal(await figure.getByText(UNKNOWN).count(), 0);

  // A gateway's page in place of the answer: unknown again, until a reload.
  await suite.standin.queue('POST', importPath, { status: 502, headers: { 'content-type': 'text/html' }, body: '<html>502</html>' });
  await figure.getByRole('button', { name: '设为封面' }).click();
  await guarded("a gateway's 502 page");
  await page.reload();
  await page.getByText('附件 1 / 40').waitFor();
  await page.getByRole('button', { name: 'AI 创作', exact: true }).click();
  await settlesTo(() => figure.getByRole('button', { name: '加入附件' }).isDisabled(), false, 'offered again after a reload');
  assert.equal(await figure.getByText(UNKNOWN).count(), 0);
  await figure.getByRole('button', { name: '加入附件' }).click();
  await page.getByText('已加入附件，请保存内容。').waitFor();
  await page.getByText('附件 2 / 40').waitFor();
  assert.equal(await imports(), 3);
  assert.equal(await aiMedia(), 2, 'each import stores a new item');
});
