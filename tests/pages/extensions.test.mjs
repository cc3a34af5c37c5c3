// The settings page "浏览器插件" against the stand-in: a manager uploads a real
// package, switches it off and deletes it; refused files never leave the
// page; a member only reads the states, and the service refuses a member's
// change.
import assert from 'node:assert/strict';
import { beforeEach, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { storedZip } from './harness/zip.mjs';
import { settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
const LIST = '/api/v1/browser-extensions';

let organization;
let users;

beforeEach(async () => {
  await suite.standin.reset();
  ({ organization, users } = await seedOrganisation(suite.standin, { roles: ['owner', 'member'] }));
});

async function openPage(t, role) {
  const session = await suite.open(t, { navigate: false, storage: signedInAs(users[role]) });
  await session.goto('/browser-extensions');
  await session.page.getByRole('heading', { name: '浏览器插件', level: 1 }).waitFor();
  return session;
}

const uploads = async () => (await suite.standin.received(LIST)).filter((request) => request.method === 'POST');
const entry = (page, name) => page.locator('.extensions-entry', { hasText: name });

test('a manager uploads a package, switches it off and deletes it; refused files are never sent', async (t) => {
  const session = await openPage(t, 'owner');
  const { page } = session;
  await page.getByText('还没有插件').waitFor();
  await page.getByText('上传插件后，团队所有账号启动浏览器时都会加载。').waitFor();
  await session.shot('extensions-manager-empty');

  const chooser = page.getByTestId('extension-file');
  for (const [name, bytes, refusal] of [
    ['notes.tar', Buffer.from('not a package'), '仅支持 .zip 或 .crx 格式的插件包'],
    ['empty.zip', Buffer.alloc(0), '插件包不能为空且不能超过 64 MB'],
  ]) {
    await chooser.setInputFiles({ name, mimeType: 'application/octet-stream', buffer: bytes });
    await page.getByRole('alert').filter({ hasText: refusal }).waitFor();
  }
  await session.shot('extensions-refused-file');
  assert.equal((await uploads()).length, 0);

  const manifest = { manifest_version: 3, name: '翻译助手', version: '2.4.1', description: '划词翻译 <b>不是标记</b>' };
  const zip = storedZip({ 'manifest.json': JSON.stringify(manifest), 'background.js': '// worker\n' });
  await chooser.setInputFiles({ name: 'translator.ZIP', mimeType: 'application/zip', buffer: zip });
  await page.getByRole('status').filter({ hasText: '已上传「翻译助手」2.4.1，下次启动浏览器时生效' }).waitFor();
  const item = entry(page, '翻译助手');
  await item.waitFor();
  assert.equal(await item.locator('.extensions-entry-description').innerText(), '划词翻译 <b>不是标记</b>');
  assert.match(await item.locator('.extensions-entry-meta').innerText(), /^ID [a-p]{32} · 1 KB$/);
  const [sent] = await uploads();
  assert.match(sent.headers['content-type'], /^multipart\/form-data; boundary=/);
  assert.match(sent.body, /name="file"; filename="translator.ZIP"/);
  await session.shot('extensions-uploaded');

  // Choosing the same file again uploads it again (the chooser was reset).
  await chooser.setInputFiles({ name: 'translator.ZIP', mimeType: 'application/zip', buffer: zip });
  await suite.standin.waitForReceived(
    (requests) => requests.filter((r) => r.path === LIST && r.method === 'POST').length === 2,
    'second upload',
  );
  await page.locator('.extensions-entry').nth(0).waitFor();
  await settlesTo(() => page.locator('.extensions-entry').count(), 1, 'the new upload replaced the old record');

  const [{ id }] = (await (await suite.standin.service('GET', LIST, { token: users.owner.token })).json()).items;
  const toggle = page.getByRole('switch', { name: '启用 翻译助手' });
  assert.equal(await toggle.isChecked(), true);
  // The list is read again after each upload: the click waits for the row to be on show, not being drawn anew.
  await entry(page, '翻译助手').waitFor({ state: 'visible' });
  await toggle.click({ force: true });
  await entry(page, '翻译助手').and(page.locator('.is-disabled')).waitFor();
  const [patch] = (await suite.standin.received(`${LIST}/${id}`)).filter((request) => request.method === 'PATCH');
  assert.deepEqual(JSON.parse(patch.body), { enabled: false });
  assert.equal(await toggle.isChecked(), false);
  assert.equal(await page.locator('.switch').getAttribute('title'), '已停用');
  await session.shot('extensions-switched-off');

  await page.getByRole('button', { name: '删除 翻译助手' }).click();
  const dialog = page.getByRole('alertdialog', { name: '删除插件' });
  await dialog.getByText('删除后，账号下次启动浏览器时不再加载「翻译助手」。').waitFor();
  await session.shot('extensions-delete-confirmation');
  await dialog.getByRole('button', { name: '删除', exact: true }).click();
  await page.getByText('还没有插件').waitFor();
  const removed = (await suite.standin.received(`${LIST}/${id}`)).filter((request) => request.method === 'DELETE');
  assert.equal(removed.length, 1);
});

test('a switch goes to the encoded id; a member reads the states only and the service refuses their change; a failed list offers "重试"', async (t) => {
  const record = (id, name, enabled, sizeBytes) => ({
    id,
    organizationId: organization.id,
    name,
    version: '1.0',
    description: '',
    extensionId: `ext-${name}`,
    sizeBytes,
    enabled,
    sha256: 'a'.repeat(64),
    downloadUrl: `https://files.example/${name}.zip`,
  });
  await suite.standin.data({
    browserExtensions: [record('ext/1', '启用的插件', true, 1_572_864), record('ext 2', '停用的插件', false, 300)],
  });
  const owner = await openPage(t, 'owner');
  await owner.page.getByRole('switch', { name: '启用 启用的插件' }).click({ force: true });
  await entry(owner.page, '启用的插件').and(owner.page.locator('.is-disabled')).waitFor();
  const [patch] = await suite.standin.received(`${LIST}/ext%2F1`);
  assert.deepEqual([patch.method, JSON.parse(patch.body)], ['PATCH', { enabled: false }]);
  await owner.page.getByRole('switch', { name: '启用 启用的插件' }).click({ force: true });
  await entry(owner.page, '启用的插件').and(owner.page.locator('.is-disabled')).waitFor({ state: 'detached' });

  await suite.standin.queue(
    'GET',
    LIST,
    { status: 500, json: { message: '插件服务暂时不可用' } },
    { status: 500, json: { message: '插件服务暂时不可用' } },
  );

  const session = await openPage(t, 'member');
  const { page } = session;
  await page.getByRole('alert').filter({ hasText: '插件服务暂时不可用' }).waitFor();
  await session.shot('extensions-list-failed');
  await page.getByRole('button', { name: '重试' }).click();

  await entry(page, '启用的插件').getByText('已启用', { exact: true }).waitFor();
  await entry(page, '停用的插件').getByText('已停用', { exact: true }).waitFor();
  assert.match(await entry(page, '启用的插件').locator('.extensions-entry-meta').innerText(), / · 1\.5 MB$/);
  assert.equal(await page.getByRole('switch').count(), 0);
  assert.equal(await page.getByRole('button', { name: '上传插件' }).count(), 0);
  assert.equal(await page.getByRole('button', { name: /^删除 / }).count(), 0);
  await session.shot('extensions-member-view');

  const refused = await suite.standin.service('PATCH', `${LIST}/${encodeURIComponent('ext/1')}`, {
    token: users.member.token,
    body: { enabled: false },
  });
  assert.equal(refused.status, 403);
});

test('an upload whose answer was lost after the package was stored is told as unknown and the list read again shows it once', async (t) => {
  const session = await openPage(t, 'owner');
  const { page } = session;
  await page.getByText('还没有插件').waitFor();
  await suite.standin.queue('POST', LIST, { route: true, dropAfterBytes: 1 });
  const manifest = { manifest_version: 3, name: '翻译助手', version: '2.4.1' };
  const zip = storedZip({ 'manifest.json': JSON.stringify(manifest) });
  await page.getByTestId('extension-file').setInputFiles({ name: 'translator.zip', mimeType: 'application/zip', buffer: zip });
  await page.getByRole('alert').filter({ hasText: '操作结果未知，请刷新列表确认后再重试' }).waitFor();
  await entry(page, '翻译助手').waitFor();
  await session.shot('extension-upload-answer-lost');
  assert.equal((await uploads()).length, 1);
  assert.equal(await entry(page, '翻译助手').count(), 1);
});
