// The media library page against the stand-in: uploads that resume instead of
// duplicating, rename and delete with paging, the download through the shell's
// reserved destination (fake bridge), and addresses that are no web address.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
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
  ({ organization, users } = await seedOrganisation(suite.standin, { roles: ['member', 'auditor'] }));
});

function mediaRecord(name, fields = {}) {
  return {
    id: randomUUID(),
    organizationId: organization.id,
    kind: 'document',
    name,
    size: 2048,
    mimeType: 'application/pdf',
    status: 'ready',
    sourceType: 'manual_upload',
    createdAt: '2026-03-05T04:07:00Z',
    ...fields,
  };
}

async function openLibrary(t, { role = 'member', answers = {} } = {}) {
  const session = await suite.open(t, { navigate: false, answers, storage: signedInAs(users[role]) });
  await session.goto('/media');
  await session.page.getByRole('heading', { name: '素材管理' }).waitFor();
  await session.page.locator('.media-grid, .media-empty').first().waitFor();
  return session;
}

const row = (page, name) => page.locator('.upload-row', { hasText: name });
const card = (page, name) => page.locator('.media-card', { hasText: name });

/** Requests the page sends to upload paths, as "METHOD kind" lines, from now on. */
function recordUploads(page) {
  const seen = [];
  page.on('request', (request) => {
    const { pathname } = new URL(request.url());
    if (request.method() === 'OPTIONS') return;
    if (pathname.endsWith('/content-media/uploads')) seen.push(`start ${JSON.parse(request.postData()).id}`);
    else if (pathname.startsWith('/storage/media-uploads/')) seen.push('transfer');
    else if (pathname.endsWith('/complete')) seen.push(`complete ${pathname.split('/').at(-2)}`);
  });
  return seen;
}

/** Answers the next request matching `pattern` with `answer` (or holds it until released); later ones go on. */
async function interceptOnce(page, pattern, answer) {
  let release;
  const released = new Promise((resolve) => {
    release = resolve;
  });
  let reached;
  const arrived = new Promise((resolve) => {
    reached = resolve;
  });
  let used = false;
  await page.route(pattern, async (route) => {
    if (used || route.request().method() === 'OPTIONS') return route.fallback();
    used = true;
    reached();
    if (answer === 'hold') {
      await released;
      return route.fallback();
    }
    return route.fulfill({
      status: answer.status,
      contentType: 'application/json',
      headers: { 'access-control-allow-origin': '*' },
      body: JSON.stringify(answer.json ?? {}),
    });
  });
  return { arrived, release: () => release() };
}

test('uploads: stored once, a known file is not sent again, failures resume or restart as the service answered', async (t) => {
  const session = await openLibrary(t);
  const { page } = session;
  const seen = recordUploads(page);
  const picker = page.getByLabel('选择要上传的素材');

  // A new file: start, transfer, completion; its card reads the service's dimensions.
  await picker.setInputFiles([pngFile('new.png', 4, 3, 1)]);
  await row(page, 'new.png').getByText('已保存').waitFor();
  await card(page, 'new.png').getByText('1 KB · 4 × 3').waitFor();
  assert.deepEqual(
    seen.map((line) => line.split(' ')[0]),
    ['start', 'transfer', 'complete'],
  );

  // The same bytes under another name: the service holds them, nothing is transferred.
  seen.length = 0;
  await picker.setInputFiles([pngFile('again.png', 4, 3, 1)]);
  await row(page, 'again.png').getByText('已保存').waitFor();
  assert.deepEqual(
    seen.map((line) => line.split(' ')[0]),
    ['start'],
  );
  assert.equal(await row(page, 'new.png').count(), 0, 'a new pick drops finished tasks');

  // A completion that fails with a server error: "重试上传" repeats only the completion.
  seen.length = 0;
  await interceptOnce(page, '**/content-media/*/complete', { status: 500, json: { message: '服务繁忙' } });
  await picker.setInputFiles([pngFile('resume.png', 5, 5, 2)]);
  await row(page, 'resume.png').getByText('服务繁忙').waitFor();
  await session.shot('completion-failed');
  const [, id] = seen[0].split(' ');
  seen.length = 0;
  await row(page, 'resume.png').getByRole('button', { name: '重试上传' }).click();
  await row(page, 'resume.png').getByText('已保存').waitFor();
  assert.deepEqual(seen, [`complete ${id}`]);

  // A completion answered 404: the next attempt starts a new transfer of the same media.
  seen.length = 0;
  await interceptOnce(page, '**/content-media/*/complete', { status: 404, json: { message: '上传不存在或已失效' } });
  await picker.setInputFiles([pngFile('restart.png', 6, 6, 3)]);
  await row(page, 'restart.png').getByText('上传不存在或已失效').waitFor();
  const restartId = seen[0].split(' ')[1];
  seen.length = 0;
  await row(page, 'restart.png').getByRole('button', { name: '重试上传' }).click();
  await row(page, 'restart.png').getByText('已保存').waitFor();
  assert.deepEqual(seen, [`start ${restartId}`, 'transfer', `complete ${restartId}`]);

  // A refused transfer address, and a PNG one byte over 20 MiB (refused before any request).
  await interceptOnce(page, '**/storage/media-uploads/**', { status: 403 });
  seen.length = 0;
  // A path, not a buffer: Chromium reads a local file itself instead of getting 20 MiB over the protocol.
  const folder = mkdtempSync(join(tmpdir(), 'media-pages-'));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  const huge = join(folder, 'huge.png');
  writeFileSync(huge, Buffer.alloc(20 * 1024 * 1024 + 1));
  const expired = join(folder, 'expired.png');
  writeFileSync(expired, pngFile('expired.png', 7, 7, 4).buffer);
  await picker.setInputFiles([expired, huge]);
  await row(page, 'expired.png').getByText('上传地址已过期或无效，请重试').waitFor();
  await row(page, 'huge.png').getByText('文件不能为空；图片不超过 20 MB，视频和 PDF 不超过 100 MB').waitFor();
  assert.equal(seen.filter((line) => line.startsWith('start')).length, 1);
  await session.shot('transfer-refused-and-too-large');

  // "正在确认…" only once the transfer has ended.
  const transfer = await interceptOnce(page, '**/storage/media-uploads/**', 'hold');
  const completion = await interceptOnce(page, '**/content-media/*/complete', 'hold');
  await picker.setInputFiles([pngFile('slow.png', 8, 8, 5)]);
  await transfer.arrived;
  assert.doesNotMatch(await row(page, 'slow.png').innerText(), /正在确认/);
  transfer.release();
  await completion.arrived;
  await row(page, 'slow.png').getByText('正在确认…').waitFor();
  await session.shot('confirming');
  completion.release();
  await row(page, 'slow.png').getByText('已保存').waitFor();
  await page.getByText('共 4 个素材').waitFor();
});

test('rename refuses unsafe names locally; deleting the only item of page 3 shows page 2; auditors only read', async (t) => {
  const items = Array.from({ length: 49 }, (_, i) => mediaRecord(`文档 ${String(i).padStart(2, '0')}.pdf`));
  await suite.standin.data({ media: items });
  const session = await openLibrary(t);
  const { page } = session;
  await page.getByRole('button', { name: '下一页' }).click();
  await page.getByText('第 2 页').waitFor();
  await page.getByRole('button', { name: '下一页' }).click();
  await page.getByText('第 3 页').waitFor();
  const last = card(page, items[48].name);
  await last.waitFor();
  await settlesTo(() => page.locator('.media-card').count(), 1, 'one item on page 3');

  await last.getByRole('button', { name: '更多操作' }).click();
  await page.getByRole('menuitem', { name: '重命名' }).click();
  const dialog = page.getByRole('dialog', { name: '重命名素材' });
  const field = dialog.getByLabel('素材名称');
  const save = dialog.getByRole('button', { name: '保存名称' });
  await settlesTo(
    () => field.evaluate((input) => input.value.slice(input.selectionStart, input.selectionEnd)),
    '文档 48',
    'the name without its extension selected',
  );
  await settlesTo(() => save.isDisabled(), true, 'unchanged name');
  await field.fill('   ');
  await settlesTo(() => save.isDisabled(), true, 'blank name');
  for (const name of ['a/b.png', '..', 'a\\b', 'a\u0007b']) {
    await field.fill(name);
    await save.click();
    await dialog.getByText('名称不能包含路径分隔符或控制字符').waitFor();
  }
  await session.shot('rename-refused');
  assert.equal((await suite.standin.received(`/api/v1/content-media/${items[48].id}`)).filter((r) => r.method === 'PATCH').length, 0);
  await field.fill('年度报告.pdf');
  await save.click();
  await card(page, '年度报告.pdf').waitFor();

  await card(page, '年度报告.pdf').getByRole('button', { name: '更多操作' }).click();
  await page.getByRole('menuitem', { name: '删除' }).click();
  const confirm = page.getByRole('alertdialog', { name: '删除素材' });
  await confirm.getByText('确定删除「年度报告.pdf」？').waitFor();
  await confirm.getByRole('button', { name: '确认删除' }).click();
  await page.getByText('第 2 页').waitFor();
  await page.getByText('共 48 个素材').waitFor();
  assert.equal(await page.locator('.media-card').count(), 24);
  await session.shot('after-delete-page-2');

  const auditor = await openLibrary(t, { role: 'auditor' });
  assert.equal(await auditor.page.getByRole('button', { name: '上传素材' }).count(), 0);
  assert.equal(await auditor.page.getByRole('button', { name: '更多操作' }).count(), 0);
  await auditor.page.getByRole('button', { name: '下载' }).first().waitFor();
});

test('download: cancel does nothing, a failed fetch releases the destination, a success registers before one download', async (t) => {
  const report = mediaRecord('季度报告.pdf', { size: 5 });
  const picture = mediaRecord('封面.png', { kind: 'image', mimeType: 'image/png' });
  await suite.standin.data({ media: [report, picture], mediaBytes: { [report.id]: Buffer.from('%PDF-').toString('base64') } });
  await suite.standin.queue('GET', `/api/v1/content-media/${picture.id}`, {
    json: { url: 'javascript:alert(1)', downloadUrl: 'javascript:alert(2)' },
  });
  const session = await openLibrary(t, {
    answers: {
      choose_download_destination: [{ value: null }, { value: 'tok-1' }, { value: 'tok-2' }],
      release_download_destination: { value: null },
      register_download_destination: { value: null },
    },
  });
  const { page, bridge } = session;
  const { downloadsAt } = { downloadsAt: () => suite.standin.received(`/storage/media/${report.id}`) };

  // An access address that is no web address sets no image source.
  await card(page, '封面.png').getByText('预览加载失败，重试').waitFor();
  assert.equal(await card(page, '封面.png').locator('img').count(), 0);

  const download = card(page, '季度报告.pdf').getByRole('button', { name: '下载' });
  await download.click();
  await bridge.waitForCalls('choose_download_destination', 1);
  await download.waitFor({ state: 'visible' });
  assert.deepEqual(bridge.calls('choose_download_destination')[0].args, { name: '季度报告.pdf' });
  assert.equal((await suite.standin.received(`/api/v1/content-media/${report.id}`)).length, 0);
  assert.equal(await page.locator('.download-notice').count(), 0);

  await suite.standin.queue('GET', `/storage/media/${report.id}`, { status: 500, body: 'no' });
  await download.click();
  await page.locator('.download-notice').getByText('下载失败（500），请重试').waitFor();
  assert.match(await page.locator('.download-notice').innerText(), /季度报告\.pdf/);
  await bridge.waitForCalls('release_download_destination', 1);
  assert.deepEqual(bridge.calls('release_download_destination')[0].args, { token: 'tok-1' });
  await session.shot('download-failed');
  await page.getByRole('button', { name: '关闭下载错误提示' }).click();

  const started = page.waitForEvent('download');
  await download.click();
  const saved = await started;
  assert.equal(saved.suggestedFilename(), '季度报告.pdf');
  const register = bridge.calls('register_download_destination');
  assert.equal(register.length, 1);
  assert.equal(register[0].args.token, 'tok-2');
  assert.match(register[0].args.blobUrl, /^blob:/);
  assert.equal(bridge.calls('release_download_destination').length, 1, 'a used destination is not released');
  const fetches = await downloadsAt();
  const last = fetches.at(-1);
  assert.equal(last.query, 'download=1');
  for (const header of ['authorization', 'cookie', 'referer']) assert.equal(last.headers[header], undefined, header);
});
