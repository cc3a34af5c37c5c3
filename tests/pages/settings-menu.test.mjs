// The settings menu of the side navigation: where it floats in a wide, a
// narrow and a short window, and its closing 160 ms after the pointer leaves.
import assert from 'node:assert/strict';
import { before, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
let member;

before(async () => {
  await suite.started;
  member = (await seedOrganisation(suite.standin, { roles: ['member'] })).users.member;
});

async function openWorkspace(t, options) {
  const session = await suite.open(t, { desktop: false, route: '/accounts', storage: signedInAs(member), ...options });
  await session.page.getByRole('heading', { name: '全部账号' }).waitFor();
  return session;
}

const rect = (locator) =>
  locator.evaluate((element) => {
    const { left, top, right, bottom } = element.getBoundingClientRect();
    return { left, top, right, bottom };
  });

const WINDOWS = [
  { name: 'wide', viewport: { width: 1280, height: 800 } },
  { name: 'narrow', viewport: { width: 420, height: 800 } },
  { name: 'short', viewport: { width: 1280, height: 150 } },
];

for (const { name, viewport } of WINDOWS) {
  test(`in a ${name} window the menu sits beside its button, inside the window`, async (t) => {
    const session = await openWorkspace(t, { viewport, label: `settings-menu-${name}` });
    const { page } = session;
    const button = page.getByRole('button', { name: '设置' });
    await button.hover();
    const menu = page.getByRole('menu', { name: '设置' });
    await menu.waitFor();
    await session.shot(`settings-menu-${name}-window`);

    const [b, m] = [await rect(button), await rect(menu)];
    const height = m.bottom - m.top;
    const expected = {
      left: Math.min(b.right + 8, viewport.width - 220),
      top: Math.max(8, Math.min(b.top, viewport.height - height - 8)),
    };
    assert.deepEqual(
      { left: Math.round(m.left), top: Math.round(m.top) },
      { left: Math.round(expected.left), top: Math.round(expected.top) },
      `button ${JSON.stringify(b)}, menu ${JSON.stringify(m)}`,
    );
    assert.ok(m.right <= viewport.width, `menu inside the window's right edge: ${JSON.stringify(m)}`);
    assert.ok(m.top >= 8, `menu below the window's top: ${JSON.stringify(m)}`);
    if (viewport.height - height - 8 >= 8)
      assert.ok(m.bottom <= viewport.height - 8 + 0.5, `menu above the window's bottom: ${JSON.stringify(m)}`);
  });
}

test('the menu closes 160 ms after the pointer leaves, unless it comes back onto the menu', async (t) => {
  const session = await openWorkspace(t, { clock: true, label: 'settings-menu-pointer' });
  const { page, clock } = session;
  const menu = page.getByRole('menu', { name: '设置' });
  const away = async () => page.mouse.move(900, 300);
  const isOpen = async () => (await menu.count()) === 1;

  await page.getByRole('button', { name: '设置' }).hover();
  await menu.waitFor();
  await session.pauseClock(1000);

  await away();
  await clock.runFor(159);
  const justBefore = await isOpen();
  await clock.runFor(1);
  await menu.waitFor({ state: 'detached' });
  assert.equal(justBefore, true, 'still open 159 ms after leaving');

  await page.getByRole('button', { name: '设置' }).hover();
  await menu.waitFor();
  await away();
  await clock.runFor(100);
  await menu.getByRole('menuitem').first().hover();
  await clock.runFor(500);
  assert.equal(await isOpen(), true, 'coming back onto the menu keeps it open');
  await session.shot('settings-menu-kept-open-on-return');
});

// Every way of opening the menu opens it; the keys also focus its first entry.
const OPENINGS = [
  { way: 'pointing at the button', step: 'settings-menu-opened-by-pointing', open: (button) => button.hover(), focusFirst: false },
  {
    // A real pointer is on the button before it clicks: the click must leave the menu open.
    way: 'clicking the button',
    step: 'settings-menu-opened-by-click',
    open: async (button) => {
      await button.hover();
      await button.page().getByRole('menu', { name: '设置' }).waitFor();
      await button.click();
    },
    focusFirst: false,
  },
  ...['ArrowRight', 'ArrowDown', 'Enter', ' '].map((key) => ({
    way: `pressing ${key === ' ' ? 'Space' : key} on the focused button`,
    step: `settings-menu-opened-by-${key === ' ' ? 'space' : key.toLowerCase()}`,
    open: async (button) => {
      await button.focus();
      await button.press(key);
    },
    focusFirst: true,
  })),
];

for (const { way, step, open, focusFirst } of OPENINGS) {
  test(`${way} opens the menu${focusFirst ? ' with the focus on its first entry' : ''}`, async (t) => {
    const session = await openWorkspace(t, { label: step });
    const { page } = session;
    await open(page.getByRole('button', { name: '设置' }));
    const menu = page.getByRole('menu', { name: '设置' });
    await menu.waitFor();
    if (focusFirst) await page.waitForFunction(() => document.activeElement?.textContent === '平台列表');
    assert.equal(await menu.count(), 1);
    await session.shot(step);
  });
}

test('keys move through the menu, close it and choose an entry; the chosen page is marked', async (t) => {
  const session = await openWorkspace(t, { label: 'settings-menu-keys' });
  const { page } = session;
  const button = page.getByRole('button', { name: '设置' });
  const menu = page.getByRole('menu', { name: '设置' });
  const focused = () => page.evaluate(() => document.activeElement?.textContent ?? null);

  // The menu puts the focus on its first entry once it is open; keys pressed
  // before that would reach the button.
  const opened = async () => {
    await menu.waitFor();
    await settlesTo(focused, '平台列表', 'the focus on the first entry');
  };
  await button.focus();
  await button.press('ArrowDown');
  await opened();
  for (const [key, entry] of [
    ['ArrowUp', '关于与更新'],
    ['ArrowDown', '平台列表'],
    ['ArrowDown', '浏览器插件'],
    ['End', '关于与更新'],
    ['Home', '平台列表'],
  ]) {
    await page.keyboard.press(key);
    await settlesTo(focused, entry, `${key} moves the focus to ${entry}`);
  }

  for (const key of ['ArrowLeft', 'Escape']) {
    await page.keyboard.press(key);
    await menu.waitFor({ state: 'detached' });
    await settlesTo(focused, '设置', `${key} gives the focus back to the button`);
    await button.press('Enter');
    await opened();
  }

  await page.keyboard.press('End');
  await settlesTo(focused, '关于与更新', 'End moves the focus to the last entry');
  await page.keyboard.press('Enter');
  await session.waitForRoute('/about');
  await menu.waitFor({ state: 'detached' });
  await settlesTo(focused, '设置', 'the focus back on the button');
  await settlesTo(() => button.getAttribute('aria-current'), 'page', 'the button marked as leading to the page shown');
  await button.hover();
  await menu.waitFor();
  const about = menu.getByRole('menuitem', { name: '关于与更新' });
  await settlesTo(() => about.getAttribute('aria-current'), 'page', 'the page shown marked in the menu');
  await session.shot('settings-menu-about-marked-current');
});
