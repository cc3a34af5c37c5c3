// The cloud workbench against the stand-in: a cloud start that waits for
// resources and then shows its picture, the older service's direct start,
// stop and save; a session another device controls, taken over here, with
// input reaching the media page only under control; the stage's layouts, the
// unloaded-picture notice and full screen; and what each role may do.
import assert from 'node:assert/strict';
import { beforeEach, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { eventually, settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
const FAST = { acceptedMs: 100, provisioningMs: 150, stoppingMs: 200, committingMs: 200, requestExpiryMs: 600000 };
let organization;
let users;

beforeEach(async () => {
  await suite.standin.reset();
  ({ organization, users } = await seedOrganisation(suite.standin, { roles: ['owner', 'member', 'auditor'] }));
  await suite.standin.data({ remoteDelays: FAST, remoteSlots: 2 });
});

async function seedAccounts(accounts) {
  const made = await suite.standin.seed({
    accounts: accounts.map((account) => ({ organizationId: organization.id, platform: 'TikTok', ...account })),
  });
  return made.accounts.map((account) => account.id);
}

async function open(t, role, route, options = {}) {
  const session = await suite.open(t, { navigate: false, storage: signedInAs(users[role]), ...options });
  await session.goto(route);
  return { ...session, session };
}

const card = (page, name) => page.getByRole('article', { name, exact: true });
const bodyOf = (request) => JSON.parse(request.body);
const posts = async (path) => (await suite.standin.received(path)).filter((request) => request.method === 'POST');
const mediaLoads = async () =>
  (await suite.standin.received()).filter((request) => request.method === 'GET' && /^\/remote-media\/[^/]+\/\d+$/.test(request.path));
const mediaReports = async () => (await suite.standin.request('GET', 'data')).remoteMediaReports ?? [];

/** Chooses `item` in the action menu labelled `menu`. */
async function choose(page, menu, item) {
  await page.getByRole('button', { name: menu, exact: true }).click();
  await page.getByRole('menuitem', { name: item, exact: true }).click();
}

test('in Chromium: a cloud start waits for resources, shows its picture, falls back to the older start and stops with the data saved', async (t) => {
  const [one, two] = await seedAccounts([{ displayName: '云端一号' }, { displayName: '云端二号' }]);
  await suite.standin.data({ remoteSlots: 0 });
  const { page, session } = await open(t, 'owner', '/accounts', { clock: true });
  await choose(page, '云端一号 的更多操作', '云端启动');
  await session.waitForRoute('/remote');
  await card(page, '云端一号').getByText('TikTok / 等待云端资源').waitFor();
  await settlesTo(
    () => page.locator('.nav-item', { hasText: '云端工作台' }).locator('.nav-count').textContent(),
    '0',
    'no cloud session counted yet',
  );
  await session.shot('start-waits-for-resources');
  const [asked] = await posts(`/api/v1/accounts/${one}/remote-start-requests`);
  assert.deepEqual(bodyOf(asked), { requestId: bodyOf(asked).requestId, deviceId: await session.localStorage('ostrelin.deviceId') });

  await suite.standin.data({ remoteSlots: 1 });
  const frame = card(page, '云端一号').locator('iframe');
  await frame.waitFor();
  const attributes = await frame.evaluate((element) =>
    Object.fromEntries(['src', 'title', 'sandbox', 'allow', 'referrerpolicy'].map((name) => [name, element.getAttribute(name)])),
  );
  const [sessionId] = new URL(attributes.src).pathname.split('/').slice(2);
  assert.deepEqual(
    { ...attributes, src: new URL(attributes.src).protocol },
    {
      src: 'https:',
      title: '云端一号 的远程浏览器',
      sandbox: 'allow-scripts allow-same-origin allow-pointer-lock',
      allow: 'autoplay; fullscreen',
      referrerpolicy: 'no-referrer',
    },
  );
  await page.frameLocator('iframe[title="云端一号 的远程浏览器"]').getByText('阶段：running').waitFor();
  await page.locator('.nav-item', { hasText: '云端工作台' }).getByText('1').waitFor();
  await session.shot('running-picture');

  // Two full passes ask for control again; the shown frame is never loaded again.
  const controls = () => posts(`/api/v1/remote-sessions/${sessionId}/control`);
  for (let pass = 0; pass < 2; pass++) {
    const before = (await controls()).length;
    await session.clock.runFor(5_000);
    await eventually(async () => (await controls()).length > before, { what: 'another control request' });
  }
  assert.equal((await mediaLoads()).length, 1);

  // An older service without start requests: the same body goes to the direct start.
  await suite.standin.data({ remoteStartRequestsOff: true, remoteSlots: 2 });
  await choose(page, '云端二号 的云端操作', '云端启动');
  await card(page, '云端二号').locator('iframe').waitFor();
  const [refused] = await posts(`/api/v1/accounts/${two}/remote-start-requests`);
  const [direct] = await posts(`/api/v1/accounts/${two}/remote-start`);
  assert.equal(refused.answer.status, 404);
  assert.equal(direct.body, refused.body);

  await choose(page, '云端一号 的画面操作', '停止并保存');
  await card(page, '云端一号').getByText('TikTok / 停止中').waitFor();
  assert.deepEqual(bodyOf((await posts(`/api/v1/remote-sessions/${sessionId}/stop`))[0]).controlEpoch, 1);
  await session.clock.runFor(5_000);
  await card(page, '云端一号').getByText('会话已结束，数据已保存').waitFor();
  await card(page, '云端一号').getByRole('button', { name: '重新启动' }).waitFor();
  await session.shot('stopped-and-saved');
});

test('a second device: this device takes the session over, and input reaches the media page only under control', async (t) => {
  const [one] = await seedAccounts([{ displayName: '云端一号' }]);
  const started = await suite.standin.service('POST', `/api/v1/accounts/${one}/remote-start-requests`, {
    token: users.owner.token,
    body: { requestId: 'elsewhere-1', deviceId: 'device-elsewhere' },
  });
  assert.equal(started.status, 201);
  const sessionId = (await started.json()).session.id;
  const { page, session } = await open(t, 'owner', '/remote');
  const here = card(page, '云端一号');
  await here.getByText('正在其他设备上操作').waitFor();
  assert.equal(await here.locator('iframe').count(), 0);
  await session.shot('controlled-elsewhere');

  await here.getByRole('button', { name: '在此设备接管' }).click();
  const frame = here.locator('iframe');
  await frame.waitFor();
  const [take] = await posts(`/api/v1/remote-sessions/${sessionId}/take-control`);
  assert.deepEqual(bodyOf(take), { deviceId: await session.localStorage('ostrelin.deviceId'), controlEpoch: 1 });
  assert.match(await frame.getAttribute('src'), /\/2$/);

  const loaded = await eventually(async () => (await mediaReports()).find((report) => report.kind === 'load'), { what: 'the load report' });
  assert.deepEqual(
    { internals: loaded.internals, parentGlobals: loaded.parentGlobals, handlerPost: loaded.handlerPost },
    { internals: 'absent', parentGlobals: 'blocked', handlerPost: 'unavailable' },
  );

  // Not controlled: the guard takes the click and the key stays in the page.
  const box = await frame.boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  await page.keyboard.press('x');
  await here.getByRole('button', { name: '进入控制' }).click();
  await here.getByText('正在控制').waitFor();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  // The key goes to the frame once its page has taken the click (and the focus).
  await eventually(async () => (await mediaReports()).some((report) => report.kind === 'input' && report.type === 'pointerdown'), {
    what: 'the click under control',
    timeoutMs: 60_000,
  });
  await page.keyboard.press('y');
  await eventually(async () => (await mediaReports()).some((report) => report.kind === 'input' && report.key === 'y'), {
    what: 'the key under control',
    timeoutMs: 60_000,
  });
  const inputs = (await mediaReports()).filter((report) => report.kind === 'input');
  assert.deepEqual(
    inputs.map((report) => report.key ?? report.type),
    ['pointerdown', 'y'],
  );
  await page.frameLocator('iframe[title="云端一号 的远程浏览器"]').getByText('收到输入：keydown y').waitFor();
  await session.shot('controlled-here-with-input');
});

test('layouts: nine with 10 shown pages in two, single puts the primary first, a layout change ends control; an unloaded picture says so after 15 s; full screen', async (t) => {
  await seedAccounts(Array.from({ length: 10 }, (_, n) => ({ displayName: `画面 ${String(n + 1).padStart(2, '0')}` })));
  const { page, session, bridge } = await open(t, 'owner', '/remote', {
    clock: true,
    answers: { 'plugin:window|set_fullscreen': { value: null } },
  });
  // The media page never answers here, so the picture never loads.
  await page.route(/\/remote-media\//, () => undefined);
  await page.getByText('选择要查看的账号').waitFor();
  await choose(page, '画面 01 的云端操作', '云端启动');
  const first = card(page, '画面 01');
  await first.locator('iframe').waitFor();
  // Paused just ahead of the page's own time (a loaded machine may take a while between the two calls).
  await session.pauseClock(2_000);
  // One second at a time, and on only once every pass begun has had both its
  // answers (the session's, then the control's), so the paused clock never runs
  // past a request's 10 s limit while the request is still out.
  const sessionPath = `/api/v1/remote-sessions/${(await first.locator('iframe').getAttribute('src')).split('/').at(-2)}`;
  const settled = async () => {
    const passes = (await suite.standin.received()).filter(
      (request) =>
        (request.method === 'GET' && request.path === sessionPath) ||
        (request.method === 'POST' && request.path === `${sessionPath}/control`),
    );
    return passes.at(-1)?.method !== 'GET' && passes.every((request) => request.answer?.state === 'completed');
  };
  for (let second = 3; second <= 13; second++) {
    await session.clock.runFor(1_000);
    await eventually(settled, { what: 'the passes begun to be answered', timeoutMs: 60_000 });
  }
  assert.equal(await first.getByText('媒体页面未加载，请检查网络和 HTTPS 证书后重连。').count(), 0);
  await session.clock.runFor(2_000);
  await first.getByText('媒体页面未加载，请检查网络和 HTTPS 证书后重连。').waitFor();
  await session.shot('picture-not-loaded');
  await session.clock.resume();

  await first.getByRole('button', { name: '进入控制' }).click();
  await first.getByText('正在控制').waitFor();
  await page.getByRole('button', { name: '显示全部' }).click();
  await page.getByText('当前 1–5 / 10 个画面').waitFor();
  await page.getByRole('button', { name: '下一组画面' }).click();
  await page.getByText('当前 6–10 / 10 个画面').waitFor();

  await page.getByRole('button', { name: '九宫格', exact: true }).click();
  await page.getByText('当前 1–9 / 10 个画面').waitFor();
  await first.getByText('仅观看').waitFor();
  assert.equal(await page.locator('.remote-stage').getAttribute('data-columns'), '3');
  await page.getByRole('button', { name: '下一组画面' }).click();
  await page.getByText('当前 10–10 / 10 个画面').waitFor();
  assert.equal(await page.locator('.remote-card').count(), 1);
  assert.equal(await page.locator('.remote-stage').getAttribute('data-columns'), '1');
  await session.shot('nine-second-page');

  await page.getByRole('button', { name: '主次视图', exact: true }).click();
  await page.getByRole('button', { name: '画面 04', exact: true }).click();
  await page.getByRole('button', { name: '单画面', exact: true }).click();
  await page.getByText('当前 1–1 / 10 个画面').waitFor();
  assert.equal(await page.locator('.remote-card').getAttribute('aria-label'), '画面 04');
  await page.getByRole('button', { name: '返回主次视图' }).waitFor();

  await page.getByRole('button', { name: '全屏展示工作台' }).click();
  const [entered] = await bridge.waitForCalls('plugin:window|set_fullscreen', 1);
  assert.deepEqual(entered.args, { label: 'main', value: true });
  const leave = page.getByRole('button', { name: '退出工作台全屏' });
  assert.equal(await leave.getAttribute('title'), '退出全屏（Esc）');
  await session.shot('full-screen');
  await page.keyboard.press('Escape');
  const calls = await bridge.waitForCalls('plugin:window|set_fullscreen', 2);
  assert.deepEqual(calls[1].args, { label: 'main', value: false });
  await page.getByRole('button', { name: '全屏展示工作台' }).waitFor();
});

test('roles: an auditor asks nothing and lands on the accounts; a member never tracks a viewer account; the service refuses both', async (t) => {
  const [viewed, plain] = await seedAccounts([
    { displayName: '只看号', accessRoles: { [users.member.id]: 'viewer' } },
    { displayName: '普通号' },
  ]);
  const started = await suite.standin.service('POST', `/api/v1/accounts/${viewed}/remote-start-requests`, {
    token: users.owner.token,
    body: { requestId: 'owner-1', deviceId: 'device-elsewhere' },
  });
  assert.equal(started.status, 201);
  const byToken = async (token) =>
    (await suite.standin.received()).filter((request) => request.headers.authorization === `Bearer ${token}`);

  const auditor = await open(t, 'auditor', '/remote', { label: 'auditor' });
  await auditor.session.waitForRoute('/accounts');
  await auditor.page.getByRole('button', { name: '只看号', exact: true }).waitFor();
  assert.equal(await auditor.page.getByRole('link', { name: /云端工作台/ }).count(), 0);
  const asked = (await byToken(users.auditor.token)).map((request) => `${request.path}?${request.query}`);
  assert.deepEqual(
    asked.filter((address) => address.includes('remote') || address.includes('limit=100')),
    [],
  );
  await auditor.session.shot('auditor-on-accounts');

  const member = await open(t, 'member', '/remote', { label: 'member' });
  await member.page.getByRole('button', { name: '只看号', exact: true }).waitFor();
  await suite.standin.waitForReceived(
    async () => (await byToken(users.member.token)).some((request) => request.path === '/api/v1/remote-start-requests') || undefined,
    "the member's synchronisation",
  );
  await member.page.getByText('选择要查看的账号').waitFor();
  await member.page.getByRole('button', { name: '只看号 的云端操作' }).click();
  await settlesTo(() => member.page.getByRole('menuitem').allTextContents(), ['查看画面']);
  await member.page.keyboard.press('Escape');
  assert.equal(
    (await byToken(users.member.token)).some((request) => request.path.includes(`/accounts/${viewed}/remote`)),
    false,
  );
  await member.session.shot('member-viewer-account-untracked');

  for (const [role, account] of [
    ['auditor', plain],
    ['member', viewed],
  ]) {
    const answer = await suite.standin.service('POST', `/api/v1/accounts/${account}/remote-start-requests`, {
      token: users[role].token,
      body: { requestId: `${role}-1`, deviceId: 'device-x' },
    });
    assert.equal(answer.status, 403, role);
  }
});

test('the empty stage offers "展开账号列表" only while the account list is folded away', async (t) => {
  await seedAccounts([{ displayName: '空台一号' }]);
  const { page, session } = await open(t, 'owner', '/remote');
  const stage = page.locator('.remote-stage-empty');
  await stage.getByText('选择要查看的账号').waitFor();
  assert.equal(await stage.getByRole('button', { name: '展开账号列表' }).count(), 0);
  await session.shot('empty-stage-list-open');

  await page.getByRole('button', { name: '折叠账号列表' }).click();
  await stage.getByRole('button', { name: '展开账号列表' }).click();
  await page.getByRole('button', { name: '折叠账号列表' }).waitFor();
  assert.equal(await stage.getByRole('button', { name: '展开账号列表' }).count(), 0);
});

test('while the accounts cannot be listed the count of live sessions is unknown: "—" in the header, no badge', async (t) => {
  await seedAccounts([{ displayName: '离线一号' }]);
  const session = await suite.open(t, { navigate: false, storage: signedInAs(users.owner) });
  const { page } = session;
  await page.route(/\/api\/v1\/accounts/, (answer) => answer.fulfill({ status: 503, json: {} }));
  await session.goto('/remote');
  const failure = page.getByRole('alert').filter({ hasText: /^同步账号失败：/ });
  await failure.waitFor();
  // The list says it could not be read, not that it is still loading.
  await page.getByText('账号未能加载，稍后自动重试…').waitFor();
  const countText = () =>
    page.locator('.remote-header-count').evaluate((line) =>
      [...line.childNodes]
        .filter((node) => node.nodeType === Node.TEXT_NODE)
        .map((node) => node.textContent)
        .join(''),
    );
  await settlesTo(countText, '— 个活跃会话', 'the header count');
  // The failure is told in the header's own line: the account list right under the header stays where it is.
  const header = await page.locator('.remote-header').boundingBox();
  const body = await page.locator('.remote-body').boundingBox();
  assert.ok(
    body.y - (header.y + header.height) < 24,
    `the list moved down to ${body.y} under a header ending at ${header.y + header.height}`,
  );
  const navEntry = page.getByRole('navigation', { name: '管理导航' }).getByRole('link', { name: /云端工作台/ });
  assert.equal(await navEntry.innerText(), '云端工作台');
  await session.shot('remote-count-unknown');
});

test('a large organisation on a slow link: 50 pages of accounts, each answered after 500 ms, load with no failure told', async (t) => {
  await suite.standin.seed({
    accounts: Array.from({ length: 5_000 }, (_, n) => ({
      organizationId: organization.id,
      displayName: `账号${n + 1}`,
      platform: 'TikTok',
    })),
  });
  const session = await suite.open(t, { navigate: false, storage: signedInAs(users.owner) });
  const { page } = session;
  // The link is slow: every page of the list takes half a second.
  await page.route(/\/api\/v1\/accounts\?/, async (route) => {
    await new Promise((resolve) => setTimeout(resolve, 500));
    await route.continue();
  });
  await page.addInitScript(() => {
    window.__syncFailures = 0;
    new MutationObserver(() => {
      if (document.body?.innerText.includes('同步账号失败')) window.__syncFailures += 1;
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
  await session.goto('/remote');
  await page.getByText('全部账号 5000').waitFor({ timeout: 60_000 });
  assert.equal(await page.evaluate(() => window.__syncFailures), 0);
  const listed = (await suite.standin.received('/api/v1/accounts')).filter(
    (request) => new URLSearchParams(request.query).get('limit') === '100',
  );
  assert.equal(listed.length, 50, 'one request a page, none asked again');
  await session.shot('slow-large-organisation-loaded');
});

/**
 * Marks every drawn row of the account list: a row React draws again gets a
 * new props object on its element (what `remoteRowsDrawnAgain` reads), a row
 * drawn anew is a new element.
 */
const markRemoteRows = (page) =>
  page.evaluate(() => {
    const propsOf = (element) => element[Object.keys(element).find((key) => key.startsWith('__reactProps$'))];
    window.remoteRowsMarked = new Map([...document.querySelectorAll('.remote-row')].map((row) => [row, propsOf(row)]));
  });

/** The names of the rows drawn again or anew since `markRemoteRows`, once the page has drawn its next frame. */
const remoteRowsDrawnAgain = (page) =>
  page.evaluate(
    () =>
      new Promise((drawn) =>
        requestAnimationFrame(() =>
          setTimeout(() => {
            const propsOf = (element) => element[Object.keys(element).find((key) => key.startsWith('__reactProps$'))];
            drawn(
              [...document.querySelectorAll('.remote-row')]
                .filter((row) => window.remoteRowsMarked.get(row) !== propsOf(row))
                .map((row) => row.querySelector('.remote-row-name').textContent),
            );
          }),
        ),
      ),
  );

test('5,000 accounts: the list draws the rows in view, the keys and the far rows still reach the stage, and a listing draws again only the row it changed', async (t) => {
  const made = await suite.standin.seed({
    accounts: Array.from({ length: 5_000 }, (_, n) => ({
      organizationId: organization.id,
      displayName: `账号${n + 1}`,
      platform: 'TikTok',
    })),
  });
  const ids = made.accounts.map((account) => account.id);
  // Two accounts run in cloud browsers of another device: tracked and polled every second.
  for (const n of [1, 2]) {
    const started = await suite.standin.service('POST', `/api/v1/accounts/${ids[n]}/remote-start-requests`, {
      token: users.owner.token,
      body: { requestId: `elsewhere-${n}`, deviceId: 'device-elsewhere' },
    });
    assert.equal(started.status, 201);
  }
  const { page, session } = await open(t, 'owner', '/remote');
  await page.getByText('全部账号 5000').waitFor({ timeout: 60_000 });
  const row = (name) => page.locator('.remote-row').filter({ has: page.getByRole('button', { name, exact: true }) });
  for (const name of ['账号2', '账号3']) await row(name).getByText('运行中 · TikTok').waitFor({ timeout: 30_000 });
  const drawn = await page.locator('.remote-row').count();
  assert.ok(drawn >= 10 && drawn <= 60, `${drawn} of 5000 rows drawn`);
  await session.shot('large-organisation-rows-in-view');

  // A listing that finds one account renamed draws that row again, no other.
  await markRemoteRows(page);
  const renamed = await suite.standin.service('PATCH', `/api/v1/accounts/${ids[0]}`, {
    token: users.owner.token,
    body: { displayName: '账号1（已改名）' },
  });
  assert.equal(renamed.status, 200);
  await page.getByRole('button', { name: '账号1（已改名）', exact: true }).waitFor({ timeout: 60_000 });
  assert.deepEqual(await remoteRowsDrawnAgain(page), ['账号1（已改名）']);

  // Tab goes on past the rows drawn at first: three stops a row (the box, the name, the menu).
  await row('账号1（已改名）').getByRole('checkbox').focus();
  // At a person's pace: each Tab once the list has drawn the row after the
  // focus (the render after the scroll the focus made). Keys sent faster than
  // a slow machine renders take the focus past the drawn rows, out of the list.
  for (let stop = 0; stop < 3 * 40; stop++) {
    await page.keyboard.press('Tab');
    await page.waitForFunction(() => {
      const row = document.activeElement?.closest('.remote-row');
      return row?.parentElement.querySelector(`.remote-row[data-index="${Number(row.dataset.index) + 1}"]`) !== null;
    });
  }
  await settlesTo(
    () => page.evaluate(() => document.activeElement?.getAttribute('aria-label')),
    '显示 账号41 的画面',
    'the focus forty rows on',
  );

  // The last account, scrolled to, shows its picture's card.
  await page.locator('.remote-rows').evaluate((list) => (list.scrollTop = list.scrollHeight));
  await row('账号5000').getByRole('checkbox').check();
  await card(page, '账号5000').waitFor();
  assert.ok((await page.locator('.remote-row').count()) <= 60, 'rows drawn at the end of the list');
  await session.shot('large-organisation-last-row-shown');
});

test('a cloud start whose answer was lost, then met a 503 page and a 429, asks for that same start at every press, the workbench left and opened again between them', async (t) => {
  const [one] = await seedAccounts([{ displayName: '云端一号' }]);
  const { page } = await open(t, 'owner', '/accounts');
  const sent = [];
  const answers = [
    (route) => route.abort('connectionreset'),
    (route) => route.fulfill({ status: 503, contentType: 'text/html', body: '<html><h1>503 Service Unavailable</h1></html>' }),
    (route) =>
      route.fulfill({ status: 429, contentType: 'application/json', body: JSON.stringify({ message: '请求过于频繁，请稍后重试' }) }),
  ];
  await page.route(`**/api/v1/accounts/${one}/remote-start-requests`, (route) => {
    sent.push(JSON.parse(route.request().postData()).requestId);
    const answer = answers.shift();
    return answer ? answer(route) : route.continue();
  });
  const here = card(page, '云端一号');

  // From the account list; the answer never comes.
  await choose(page, '云端一号 的更多操作', '云端启动');
  await here.getByText('操作结果未知，请刷新列表确认后再重试').waitFor();
  // The list and back, through the navigation; then the workbench's own start meets a proxy's 503 page.
  await page.locator('.nav-item', { hasText: '浏览器账号' }).click();
  await page.locator('.nav-item', { hasText: '云端工作台' }).click();
  await here.getByRole('button', { name: '云端启动' }).click();
  await eventually(() => sent.length === 2, { what: 'the second start' });
  await here.getByRole('button', { name: '云端启动', disabled: false }).waitFor();
  // A 429, then the service's answer.
  await choose(page, '云端一号 的云端操作', '云端启动');
  await here.getByText('请求过于频繁，请稍后重试').waitFor();
  await here.getByRole('button', { name: '云端启动' }).click();
  await here.locator('iframe').waitFor();
  assert.equal(sent.length, 4);
  assert.deepEqual(new Set(sent).size, 1, `request ids sent: ${sent.join(', ')}`);
  assert.equal((await posts(`/api/v1/accounts/${one}/remote-start-requests`)).length, 1);
});
