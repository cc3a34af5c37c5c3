// Platform connections against the stand-in: the order of the requests and
// shell calls of a new connection and of a re-authorization with another
// browser account (fake bridge), opening the authorization page on the web
// (a tab without opener or referrer, https only), and the service's rules
// as the detail shows them. The platform's host is answered by the test.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { eventually, settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
const API = '/api/v1';
const FOLDERS = { appData: '/home/pages/.local/share/com.ostrelin.desktop', download: '/home/pages/Downloads' };
const TIKTOK_SCOPES = ['user.info.basic', 'user.info.profile', 'user.info.stats', 'video.list', 'video.upload', 'video.publish'];

async function organisation(accounts = []) {
  await suite.standin.reset();
  return seedOrganisation(suite.standin, { roles: ['owner', 'admin', 'member'], accounts });
}

/** A connection stored at the stand-in as the service would hold it. */
function storedConnection(organizationId, fields) {
  return {
    id: randomUUID(),
    organizationId,
    providerKey: 'tiktok',
    name: 'TikTok',
    remark: '',
    status: 'connected',
    subjectName: '品牌号',
    externalSubjectId: 'tt-1',
    scopes: TIKTOK_SCOPES,
    browserAccountId: null,
    lastSyncedAt: null,
    lastError: '',
    revision: 1,
    revocationPending: false,
    ...fields,
  };
}

/** The platform's side: the user approves or denies the session named by `state`. */
const platformDecides = (state, decision) => suite.standin.service('POST', `/__platform/authorizations/${state}`, { body: decision });

const sessionState = (url) => new URL(url).searchParams.get('state');

async function openPlatforms(t, user, options = {}) {
  const session = await suite.open(t, { navigate: false, storage: signedInAs(user), ...options });
  await session.goto('/platforms');
  await session.page.getByRole('heading', { name: '平台连接' }).waitFor();
  return session;
}

async function serviceRequests(filter) {
  return (await suite.standin.received()).filter((request) => request.path.startsWith(`${API}/platform`) && filter(request));
}

async function authorizeFromProvider(page, providerName = 'TikTok') {
  await page.getByRole('tab', { name: '可连接平台' }).click();
  await page
    .locator('.pc-provider', { hasText: providerName })
    .getByRole('button', { name: `授权连接 ${providerName}` })
    .click();
  return page.getByRole('dialog', { name: `授权连接 ${providerName}` });
}

test('request order: a new connection, a failing session start, and re-authorizing with another account', async (t) => {
  const accountA = randomUUID();
  const accountB = randomUUID();
  const { organization, users } = await organisation([
    { id: accountA, displayName: '店铺一号', platform: 'TikTok' },
    { id: accountB, displayName: '店铺二号', platform: 'TikTok' },
  ]);
  const session = await openPlatforms(t, users.owner, { label: 'request-order', clock: true });
  const { page, bridge } = session;
  await page.getByText('还没有平台连接').waitFor();
  await session.shot('list-empty');

  // A new connection without an account: create, start, then the shell opens the page.
  // A provider that is not configured shows its message and cannot be authorized.
  bridge.answer('open_platform_authorization', { value: null });
  await page.getByRole('tab', { name: '可连接平台' }).click();
  const instagram = page.locator('.pc-provider', { hasText: 'Instagram' });
  await instagram.getByText('Instagram 官方授权尚未配置').waitFor();
  assert.equal(await instagram.getByRole('button', { name: '授权连接 Instagram' }).isDisabled(), true);
  let dialog = await authorizeFromProvider(page);
  await dialog.getByText('使用系统默认浏览器打开授权页，无需创建浏览器账号。').waitFor();
  await session.shot('authorization-dialog');
  await dialog.getByRole('button', { name: '授权连接 TikTok' }).click();
  const [opened] = await bridge.waitForCalls('open_platform_authorization');
  await page.getByText('等待官方授权，请完成后返回本页面。').waitFor();
  const writes = await serviceRequests((request) => request.method !== 'GET');
  assert.deepEqual(
    writes.map((request) => `${request.method} ${request.path.replace(/[0-9a-f-]{36}/, ':id')}`),
    ['POST /api/v1/platform-connections', 'POST /api/v1/platform-connections/:id/authorization-sessions'],
  );
  assert.equal(writes[0].body, '{"providerKey":"tiktok","name":"TikTok","remark":"","browserAccountId":null}');
  const { platformSessions } = await suite.standin.request('GET', 'data');
  assert.deepEqual(opened.args, { url: platformSessions[0].authorizationUrl });
  assert.equal(sessionState(opened.args.url), platformSessions[0].id);
  await session.shot('detail-waiting');

  // A session start that fails leaves the new connection waiting for authorization.
  await page.getByRole('button', { name: '返回平台连接' }).click();
  await page.route('**/authorization-sessions', (route) =>
    route.fulfill({ status: 503, contentType: 'application/json', body: JSON.stringify({ message: '平台授权服务暂不可用' }) }),
  );
  dialog = await authorizeFromProvider(page);
  await dialog.getByRole('button', { name: '授权连接 TikTok' }).click();
  await page.getByText('平台授权服务暂不可用，请点击连接平台重试。').waitFor();
  await settlesTo(
    () => page.locator('.page-description').innerText(),
    '尚未完成授权 · 待授权',
    'the connection still waiting for authorization',
  );
  assert.equal(bridge.calls('open_platform_authorization').length, 1);
  await session.shot('detail-session-start-failed');
  await page.unroute('**/authorization-sessions');

  // Re-authorizing with another account rebinds first, then starts that account's browser on the page.
  const bound = storedConnection(organization.id, { name: '品牌官方账号', browserAccountId: accountA, revision: 4 });
  await suite.standin.data({ platformConnections: [bound] });
  bridge
    .answerPaths(FOLDERS)
    .answer('get_local_runtime_state', { value: [] })
    .answer('restore_account_user_data', { value: null })
    .answer('prepare_browser_extensions', { value: [] })
    .answer('configure_media_session', { value: null })
    .answer('prepare_automation_session', { value: 'nonce-1' })
    .answer('clear_media_session', { value: null })
    .answer('renew_account_lease', { value: null })
    .answer('start_account', { hold: true });
  await page.getByRole('button', { name: '返回平台连接' }).click();
  await page.getByRole('tab', { name: '我的连接' }).click();
  await page.getByRole('button', { name: /品牌官方账号/ }).click();
  await page.getByRole('button', { name: '重新授权' }).click();
  dialog = page.getByRole('dialog', { name: '授权连接 TikTok' });
  await dialog.getByRole('button', { name: /浏览器账号（可选）/ }).click();
  // The account search goes to the service 250 ms after the last keystroke, with the whole text
  // (the page's own record of the searches it fetched, taken when each request is made).
  await page.evaluate(() => {
    const fetchFirst = window.fetch;
    window.__searches = [];
    window.fetch = (input, init) => {
      const url = new URL(String(input));
      if (url.pathname.endsWith('/accounts') && url.searchParams.get('search')) window.__searches.push(url.searchParams.get('search'));
      return fetchFirst(input, init);
    };
  });
  const searches = () => page.evaluate(() => window.__searches);
  await session.pauseClock(500);
  await page.getByRole('searchbox', { name: '搜索浏览器账号' }).pressSequentially('二号');
  await session.clock.runFor(249);
  assert.deepEqual(await searches(), []);
  await session.clock.runFor(1);
  // The query is made once the page has rendered the new text, which may take
  // a few more zero-delay timers on a loaded machine.
  const made = await eventually(
    async () => {
      const seen = await searches();
      if (seen.length > 0) return seen;
      await session.clock.runFor(5);
      return false;
    },
    { what: 'the account search' },
  );
  assert.deepEqual(made, ['二号']);
  await session.clock.resume();
  await page.getByRole('option', { name: '店铺二号 · TikTok' }).click();
  await dialog.getByText('使用所选账号的指纹浏览器打开授权页，并保存该关联。请先关闭该账号正在运行的浏览器。').waitFor();
  const before = (await suite.standin.received()).length;
  await dialog.getByRole('button', { name: '授权连接 TikTok' }).click();
  const start = await bridge.held('start_account');
  const road = (await suite.standin.received())
    .slice(before)
    .filter(
      (request) =>
        (request.path.startsWith(`${API}/platform-connections/`) && request.method !== 'GET') ||
        request.path === `${API}/accounts/${accountB}`,
    )
    .map((request) => `${request.method} ${request.path}`);
  assert.deepEqual(road, [
    `PATCH ${API}/platform-connections/${bound.id}`,
    `POST ${API}/platform-connections/${bound.id}/authorization-sessions`,
    `GET ${API}/accounts/${accountB}`,
  ]);
  const [change] = await suite.standin
    .received(`${API}/platform-connections/${bound.id}`)
    .then((all) => all.filter((r) => r.method === 'PATCH'));
  assert.deepEqual(JSON.parse(change.body), {
    providerKey: 'tiktok',
    name: '品牌官方账号',
    remark: '',
    browserAccountId: accountB,
    expectedRevision: 4,
  });
  const latest = (await suite.standin.request('GET', 'data')).platformSessions.at(-1);
  assert.equal(start.args.request.accountId, accountB);
  assert.equal(start.args.request.authorizationUrl, latest.authorizationUrl);
  assert.equal(start.args.request.startupUrl, null);
  start.release({ value: { ...start.args.request.lease, accountId: accountB, status: 'running' } });
  await page.getByText('等待官方授权，请完成后返回本页面。').waitFor();
  await page.locator('.pc-summary', { hasText: '店铺二号' }).waitFor();
  await session.shot('reauthorized-with-another-account');
});

test('web mode: a tab without opener or referrer, a blocked tab, refused addresses, and no account outside the desktop', async (t) => {
  const accountA = randomUUID();
  const { users } = await organisation([{ id: accountA, displayName: '店铺一号', platform: 'TikTok' }]);
  const session = await openPlatforms(t, users.owner, { desktop: false, label: 'web-mode' });
  const { page } = session;
  const context = page.context();
  const platformRequests = [];
  await context.route('https://www.tiktok.com/**', (route) => {
    platformRequests.push({ url: route.request().url(), referer: route.request().headers().referer });
    return route.fulfill({ status: 200, contentType: 'text/html', body: '<!doctype html><title>TikTok</title><p>授权</p>' });
  });

  // An account chosen on the web cannot be used.
  let dialog = await authorizeFromProvider(page);
  await dialog.getByRole('button', { name: /浏览器账号（可选）/ }).click();
  await page.getByRole('option', { name: '店铺一号 · TikTok' }).click();
  await dialog.getByText('请在 Desktop 中使用浏览器账号授权。').waitFor();
  assert.equal(await dialog.getByRole('button', { name: '授权连接 TikTok' }).isDisabled(), true);
  await session.shot('web-account-needs-desktop');
  await dialog.getByRole('button', { name: '取消' }).click();

  // Without one: a new tab on the platform's page, cut off from this one.
  dialog = await authorizeFromProvider(page);
  const popupOpened = page.waitForEvent('popup');
  await dialog.getByRole('button', { name: '授权连接 TikTok' }).click();
  const popup = await popupOpened;
  await popup.waitForURL(/www\.tiktok\.com/);
  const { platformSessions } = await suite.standin.request('GET', 'data');
  assert.equal(popup.url(), platformSessions[0].authorizationUrl);
  assert.equal(await popup.evaluate(() => window.opener), null);
  assert.deepEqual(
    platformRequests.map((request) => [request.url, request.referer]),
    [[platformSessions[0].authorizationUrl, undefined]],
  );
  await popup.close();
  await page.getByText('等待官方授权，请完成后返回本页面。').waitFor();

  // A blocked tab asks to retry; from here on every tab is blocked and counted.
  await page.evaluate(() => {
    window.__opened = [];
    window.open = (...args) => {
      window.__opened.push(args);
      return null;
    };
  });
  await page.getByRole('button', { name: '打开授权页面' }).click();
  await page.getByText('浏览器阻止了弹出窗口，请点击“打开授权页面”重试').waitFor();
  await session.shot('web-popup-blocked');

  // Addresses that are not https open nothing.
  for (const address of ['http://www.tiktok.com/v2/auth/authorize/?state=x', 'javascript:alert(document.domain)']) {
    await page.getByRole('button', { name: '返回平台连接' }).click();
    await page.route('**/authorization-sessions', (route) =>
      route.fulfill({
        status: 201,
        contentType: 'application/json',
        body: JSON.stringify({ id: randomUUID(), authorizationUrl: address, status: 'expired', error: '' }),
      }),
    );
    dialog = await authorizeFromProvider(page);
    await dialog.getByRole('button', { name: '授权连接 TikTok' }).click();
    await page.getByText('不允许的授权地址').waitFor();
    await page.unroute('**/authorization-sessions');
  }
  assert.equal(await page.evaluate(() => window.__opened.length), 1);
  assert.equal(context.pages().length, 1);
  assert.equal(platformRequests.length, 1);
  await session.shot('web-address-refused');
});

test('against the stand-in: waiting and processing, the end of polling, scopes, revisions and roles', async (t) => {
  const { organization, users } = await organisation();
  const partial = storedConnection(organization.id, { name: '缺权限连接', scopes: ['video.publish', 'user.info.basic'] });
  const noSubject = storedConnection(organization.id, { name: '无身份连接', externalSubjectId: '', subjectName: '' });
  const pending = storedConnection(organization.id, {
    name: '待授权连接',
    status: 'pending_authorization',
    externalSubjectId: '',
    subjectName: '',
    scopes: [],
  });
  await suite.standin.data({ platformConnections: [partial, noSubject, pending], platformExchangeMs: 600000 });

  // A member reads the notice with its own ending and has no change control; the service refuses a change.
  const member = await openPlatforms(t, users.member, { label: 'member' });
  await member.page.getByRole('button', { name: /缺权限连接/ }).click();
  await member.page.getByText('尚未获得：读取账号资料、读取账号统计、读取已发布内容、上传内容到 TikTok。请联系管理员补充授权。').waitFor();
  for (const name of ['重新授权', '连接设置', '同步资产', '断开连接']) {
    assert.equal(await member.page.getByRole('button', { name }).count(), 0, name);
  }
  await member.shot('member-detail-read-only');
  const refused = await suite.standin.service('POST', `${API}/platform-connections`, {
    token: users.member.token,
    body: { providerKey: 'tiktok', name: 'x', remark: '', browserAccountId: null },
  });
  assert.equal(refused.status, 403);

  const admin = await openPlatforms(t, users.admin, { label: 'admin', clock: true });
  const { page, bridge } = admin;
  bridge.answer('open_platform_authorization', { value: null });
  await page.getByRole('button', { name: /缺权限连接/ }).click();
  await page
    .getByText('尚未获得：读取账号资料、读取账号统计、读取已发布内容、上传内容到 TikTok。请点击重新授权，补充内容运营所需权限。')
    .waitFor();
  await admin.shot('admin-missing-scopes');

  // A stale revision: the settings save is refused with the service's message.
  await page.getByRole('button', { name: '连接设置' }).click();
  await suite.standin.service('PATCH', `${API}/platform-connections/${partial.id}`, {
    token: users.owner.token,
    body: { providerKey: 'tiktok', name: '别处改过', remark: '', browserAccountId: null, expectedRevision: 1 },
  });
  await page.getByRole('textbox', { name: '连接名称' }).fill('新的名称');
  await page.getByRole('button', { name: '保存连接' }).click();
  await page.getByText('连接已被修改，请刷新后重试').waitFor();
  await admin.shot('settings-stale-revision');
  await page.getByRole('button', { name: '取消' }).click();

  // Re-authorize: pending, then processing at the platform ("取消等待" disabled), then succeeded.
  await page.getByRole('button', { name: '重新授权' }).click();
  await page.getByRole('dialog').getByRole('button', { name: '授权连接 TikTok' }).click();
  const [opened] = await bridge.waitForCalls('open_platform_authorization');
  const cancel = page.getByRole('button', { name: '取消等待' });
  assert.equal(await cancel.isEnabled(), true);
  const state = sessionState(opened.args.url);
  await platformDecides(state, { decision: 'approve', scopes: TIKTOK_SCOPES, subject: { id: 'tt-1', name: '品牌号' } });
  await page.waitForFunction(() => [...document.querySelectorAll('button')].some((b) => b.textContent === '取消等待' && b.disabled));
  await admin.shot('authorization-processing');
  await suite.standin.data({ platformExchangeMs: 0 });
  await page.getByText('授权已完成，可查看账号信息。').waitFor();
  await page.getByText('品牌号 · 已连接').waitFor();
  await page.locator('.pc-assets', { hasText: '当前连接可访问' }).waitFor();
  assert.equal(await page.getByText(/^尚未获得/).count(), 0);
  await admin.shot('authorization-succeeded');
  const sessionPolls = async () => (await suite.standin.received(`${API}/platform-authorization-sessions/${state}`)).length;
  // Two more poll periods pass; the events read after them come in with no poll before.
  const polls = await sessionPolls();
  await admin.clock.runFor(4500);
  await page.getByRole('tab', { name: '连接记录' }).click();
  await page.getByText('显示最近 100 条连接记录').waitFor();
  assert.equal(await sessionPolls(), polls);

  // Events newest first.
  const events = await page.locator('.pc-events li > span').allInnerTexts();
  assert.deepEqual(events.slice(0, 3), ['完成授权', '发起授权', '修改连接设置']);

  // Connected without an identity id: neither disconnect nor delete.
  await page.getByRole('button', { name: '返回平台连接' }).click();
  await page.getByRole('button', { name: /无身份连接/ }).click();
  await page.getByText('尚未完成授权 · 已连接').waitFor();
  assert.equal(await page.getByRole('button', { name: '断开连接' }).count(), 0);
  assert.equal(await page.getByRole('button', { name: '删除未授权连接' }).count(), 0);

  // A draft is deleted and the list no longer shows it.
  await page.getByRole('button', { name: '返回平台连接' }).click();
  await page.getByRole('button', { name: /待授权连接/ }).click();
  await page.getByRole('button', { name: '删除未授权连接' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: '确认删除' }).click();
  await page.getByText('共 2 个连接').waitFor();
  assert.equal(await page.getByRole('button', { name: /待授权连接/ }).count(), 0);
  await admin.shot('list-after-delete');
});

test('a connection gone before its detail is read: the read failure with "返回列表", which leads back to the list', async (t) => {
  const { organization, users } = await organisation();
  const gone = storedConnection(organization.id, { name: '已删除连接' });
  await suite.standin.data({ platformConnections: [gone] });
  const session = await openPlatforms(t, users.owner, { label: 'gone' });
  const { page } = session;
  const card = page.getByRole('button', { name: /已删除连接/ });
  await card.waitFor();
  await suite.standin.data({ platformConnections: [] });
  await card.click();
  await page.locator('.pc-failure').getByRole('button', { name: '重试' }).waitFor();
  assert.equal(await page.getByRole('button', { name: '返回平台连接' }).count(), 0);
  await session.shot('detail-without-connection');
  await page.getByRole('button', { name: '返回列表' }).click();
  await page.getByText('还没有平台连接').waitFor();
});
