// The organisation switcher in the top bar against the service stand-in: the
// panel's list (asked only while open, fresh for 30 s), the switch through
// the leave checks (new token stored before the page reloads into the other
// organisation) and its refusals, which keep token and organisation.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { test } from 'node:test';

import { TOKEN_KEY, seedOrganisation } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';

const suite = pageSuite(import.meta.url);
const ORGANIZATIONS = '/api/v1/auth/organizations';

/** The owner of 星河团队 is also admin of 北辰团队 and signed in there (the second of the list). */
async function seedTwoTeams() {
  await suite.started;
  await suite.standin.reset();
  const { organization, users } = await seedOrganisation(suite.standin, { roles: ['owner'] });
  const owner = users.owner;
  const second = { id: `org-${randomBytes(4).toString('hex')}`, name: '北辰团队' };
  const token = randomBytes(24).toString('hex');
  await suite.standin.seed({
    organizations: [second],
    memberships: [{ userId: owner.id, organizationId: second.id, role: 'admin' }],
    tokens: [{ token, userId: owner.id, organizationId: second.id }],
  });
  return { first: organization, second, token, owner };
}

const switcherButton = (page, name) => page.getByRole('button', { name: `当前团队：${name}，切换团队` });
const asked = async () => (await suite.standin.received(ORGANIZATIONS)).length;

test('the panel lists the current team first; the list is asked only while open and kept 30 s; a switch reloads into the other team', async (t) => {
  const { first, second, token } = await seedTwoTeams();
  const session = await suite.open(t, {
    storage: { [TOKEN_KEY]: token },
    label: 'switch',
    answers: { check_desktop_can_leave: { hold: true } },
  });
  const { page, bridge } = session;
  const start = Date.now();
  await session.clock.setFixedTime(start);
  await switcherButton(page, second.name).waitFor();
  assert.equal(await asked(), 0, 'not asked before the panel opens');

  await switcherButton(page, second.name).click();
  const panel = page.getByRole('dialog', { name: '切换团队' });
  const entries = panel.locator('.switcher-list button');
  await entries.nth(1).waitFor();
  assert.deepEqual(await entries.allTextContents(), ['北辰团队管理员 · 当前团队', `${first.name}所有者`]);
  assert.equal(await entries.nth(0).isDisabled(), true);
  await session.shot('switch-panel-current-first');
  assert.equal(await asked(), 1);

  await page.keyboard.press('Escape');
  await panel.waitFor({ state: 'detached' });
  await session.clock.setFixedTime(start + 29_000);
  await switcherButton(page, second.name).click();
  await entries.nth(1).waitFor();
  assert.equal(await asked(), 1, 'fresh for 30 s');
  await page.keyboard.press('Escape');
  await session.clock.setFixedTime(start + 31_000);
  await switcherButton(page, second.name).click();
  await suite.standin.waitForReceived((requests) => requests.filter((r) => r.path === ORGANIZATIONS).length === 2, 'the list asked again');

  // The token present when the page unloads is the new one.
  await page.evaluate(
    (key) =>
      window.addEventListener('beforeunload', () => {
        window.sessionStorage.setItem('pages.tokenAtUnload', window.localStorage.getItem(key));
      }),
    TOKEN_KEY,
  );
  await entries.nth(1).click();
  const check = await bridge.held('check_desktop_can_leave');
  await entries.nth(1).filter({ hasText: '切换中…' }).waitFor();
  assert.deepEqual(await entries.evaluateAll((buttons) => buttons.map((b) => b.disabled)), [true, true]);
  await session.shot('switching');
  check.release({ value: null });

  await switcherButton(page, first.name).waitFor();
  const stored = await session.localStorage(TOKEN_KEY);
  assert.notEqual(stored, token);
  assert.equal(await page.evaluate(() => window.sessionStorage.getItem('pages.tokenAtUnload')), stored);
  assert.equal((await suite.standin.service('GET', '/api/v1/auth/me', { token })).status, 401, 'the old token is revoked');
  await session.shot('switched-to-first-team');
});

const REFUSALS = [
  {
    step: 'switch-refused-by-service',
    leave: { value: null },
    refusal: { status: 409, json: { message: '该团队已停用，暂时无法切换' } },
    message: '该团队已停用，暂时无法切换',
    sent: 1,
  },
  {
    step: 'switch-refused-by-leave-check',
    leave: { reject: { code: 'BROWSER_RUNNING', message: '有账号浏览器正在运行，请先关闭后再退出。' } },
    message: '有账号浏览器正在运行，请先关闭后再退出。',
    sent: 0,
  },
];

for (const { step, leave, refusal, message, sent } of REFUSALS) {
  test(`a refused switch keeps token and team: ${step}`, async (t) => {
    const { first, second, token } = await seedTwoTeams();
    const switchPath = `/api/v1/auth/organizations/${first.id}/switch`;
    if (refusal) await suite.standin.queue('POST', switchPath, refusal);
    const session = await suite.open(t, { storage: { [TOKEN_KEY]: token }, label: step, answers: { check_desktop_can_leave: leave } });
    const { page } = session;
    await switcherButton(page, second.name).click();
    await page
      .getByRole('dialog', { name: '切换团队' })
      .getByRole('button', { name: new RegExp(first.name) })
      .click();
    const dialog = page.getByRole('alertdialog', { name: '暂时无法离开' });
    await dialog.waitFor();
    assert.match(await dialog.textContent(), new RegExp(message));
    await session.shot(step);
    await dialog.getByRole('button', { name: '知道了' }).click();
    assert.equal(await session.localStorage(TOKEN_KEY), token);
    await switcherButton(page, second.name).waitFor();
    assert.equal((await suite.standin.received(switchPath)).length, sent);
    assert.equal((await suite.standin.service('GET', '/api/v1/auth/me', { token })).status, 200);
  });
}

test("a switch made on an account's page lands on the other team's account list, not on a page about an account it lacks", async (t) => {
  const { first, second, token } = await seedTwoTeams();
  const made = await suite.standin.seed({ accounts: [{ organizationId: second.id, platform: 'TikTok', displayName: '北辰一号' }] });
  const session = await suite.open(t, {
    storage: { [TOKEN_KEY]: token },
    route: `/accounts/${made.accounts[0].id}`,
    label: 'switched-from-account-page',
    answers: { check_desktop_can_leave: { value: null } },
  });
  const { page } = session;
  await page.getByRole('heading', { name: '北辰一号' }).waitFor();
  await switcherButton(page, second.name).click();
  await page
    .getByRole('dialog', { name: '切换团队' })
    .getByRole('button', { name: new RegExp(first.name) })
    .click();
  await switcherButton(page, first.name).waitFor();
  await session.waitForRoute('/accounts');
  await page.getByRole('heading', { name: '全部账号' }).waitFor();
  assert.equal(await page.getByText('账号不存在').count(), 0);
});

/** Whether the element's middle lies inside the window and is the element the mouse would reach there. */
async function reachable(locator) {
  return locator.evaluate((element) => {
    const box = element.getBoundingClientRect();
    const x = box.left + box.width / 2;
    const y = box.top + box.height / 2;
    if (x < 0 || y < 0 || x >= window.innerWidth || y >= window.innerHeight) return false;
    return element.contains(document.elementFromPoint(x, y));
  });
}

test('with fifty teams the panel stays inside the window: the wheel reaches the last team and "加入其他团队", a click switches to it, Tab keeps the frame in place', async (t) => {
  const { second, token, owner } = await seedTwoTeams();
  const more = Array.from({ length: 48 }, (_, i) => ({ id: `org-many-${i}-${randomBytes(3).toString('hex')}`, name: `分部团队 ${i + 1}` }));
  await suite.standin.seed({
    organizations: more,
    memberships: more.map((organization) => ({ userId: owner.id, organizationId: organization.id, role: 'member' })),
  });
  const last = more.at(-1);
  const session = await suite.open(t, {
    storage: { [TOKEN_KEY]: token },
    viewport: { width: 1280, height: 800 },
    label: 'fifty-teams',
    answers: { check_desktop_can_leave: { value: null } },
  });
  const { page } = session;
  await switcherButton(page, second.name).click();
  const panel = page.getByRole('dialog', { name: '切换团队' });
  const entries = panel.locator('.switcher-list button');
  await entries.nth(49).waitFor({ state: 'attached' });
  const box = await panel.boundingBox();
  assert.ok(box.y + box.height <= 800, `the panel ends inside the window (at ${box.y + box.height})`);
  const join = panel.getByRole('button', { name: '加入其他团队' });
  assert.equal(await reachable(join), true, '"加入其他团队" is in view with the list unscrolled');
  await session.shot('fifty-teams-open');

  const lastEntry = entries.filter({ hasText: last.name });
  assert.equal(await reachable(lastEntry), false);
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  for (let turn = 0; turn < 40 && !(await reachable(lastEntry)); turn++) await page.mouse.wheel(0, 400);
  assert.equal(await reachable(lastEntry), true, 'the wheel brings the last team into view');
  assert.equal(await reachable(join), true);
  await session.shot('fifty-teams-scrolled-to-last');

  // Tab through every entry to "加入其他团队": the list scrolls, the frame does not.
  await page.keyboard.press('Escape');
  await panel.waitFor({ state: 'detached' });
  await switcherButton(page, second.name).click();
  await entries.nth(49).waitFor({ state: 'attached' });
  await page.keyboard.press('Tab');
  for (let step = 0; step < 60 && !(await join.evaluate((element) => element === document.activeElement)); step++)
    await page.keyboard.press('Tab');
  assert.equal(await join.evaluate((element) => element === document.activeElement), true, 'Tab reaches "加入其他团队"');
  assert.equal((await page.locator('.topbar').boundingBox()).y, 0, 'the top bar stays at the top');
  assert.equal(await page.evaluate(() => document.querySelector('.app-frame').scrollTop), 0);

  await page.keyboard.press('Shift+Tab');
  assert.equal(await reachable(lastEntry), true, 'the last team is in view once focused');
  await lastEntry.click();
  await switcherButton(page, last.name).waitFor();
  await session.shot('fifty-teams-switched-to-last');
});

test('the team panel and the personal menu close once the focus leaves them: Tab past their last entry, or Shift+Tab from their button', async (t) => {
  const { second, token } = await seedTwoTeams();
  const session = await suite.open(t, { storage: { [TOKEN_KEY]: token }, label: 'focus-leaves-top-bar-popups' });
  const { page } = session;
  const focused = (locator) => locator.evaluate((element) => element === document.activeElement);
  const popups = [
    {
      name: 'team panel',
      open: async () => {
        await switcherButton(page, second.name).click();
        await page.getByRole('dialog', { name: '切换团队' }).locator('.switcher-list button').nth(1).waitFor();
      },
      popup: page.getByRole('dialog', { name: '切换团队' }),
      button: switcherButton(page, second.name),
      last: page.getByRole('button', { name: '加入其他团队' }),
    },
    {
      name: 'personal menu',
      open: () => page.getByRole('button', { name: '打开个人菜单' }).click(),
      popup: page.getByRole('menu', { name: '个人菜单' }),
      button: page.getByRole('button', { name: '打开个人菜单' }),
      last: page.getByRole('menuitem', { name: '退出登录' }),
    },
  ];
  for (const { name, open, popup, button, last } of popups) {
    for (const [key, from] of [
      ['Tab', last],
      ['Shift+Tab', button],
    ]) {
      await open();
      await popup.waitFor();
      await from.focus();
      assert.equal(await focused(from), true, name);
      await page.keyboard.press(key);
      await popup.waitFor({ state: 'detached' });
      const away = await page.evaluate(() => document.activeElement?.closest('.switcher-panel, .profile-menu') === null);
      assert.equal(away, true, `${name}: the focus is outside after ${key}`);
    }
  }
  await session.shot('top-bar-popups-closed');
});
