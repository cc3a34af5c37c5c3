// The select control in a real browser layout: its menu at the bottom of a
// modal dialog, search, keyboard moves and the action entry, and a menu of a
// graph's 2,000 nodes.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { pageSuite } from './harness/suite.mjs';
import { settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);

function box(locator) {
  return locator.evaluate((element) => {
    const { top, bottom, left, right } = element.getBoundingClientRect();
    return { top, bottom, left, right };
  });
}

const listed = (page) =>
  page
    .locator('.select-menu')
    .evaluate((menu) =>
      Array.from(menu.querySelectorAll('.select-group, .select-option-label, .select-empty')).map((node) =>
        node.classList.contains('select-group') ? `# ${node.textContent}` : node.textContent,
      ),
    );

const focusedOption = (page) => page.evaluate(() => document.activeElement?.querySelector('.select-option-label')?.textContent ?? null);

/**
 * Presses each key and waits for the focus to reach its option: a key
 * pressed before the focus the one before moved arrives would reach the entry
 * that had the focus.
 */
async function pressAndFollow(page, moves) {
  for (const [key, option] of moves) {
    await page.keyboard.press(key);
    await settlesTo(() => focusedOption(page), option, `${key} moves the focus to ${option}`);
  }
}

test('near the bottom of a dialog the menu opens upwards, inside the dialog layer and usable', async (t) => {
  const session = await suite.open(t, { fixture: 'select-in-dialog', desktop: false, viewport: { width: 800, height: 480 } });
  const { page } = session;
  const trigger = page.getByRole('button', { name: '平台', exact: true });
  await trigger.click();
  const menu = page.locator('.select-menu');
  await menu.waitFor();
  await session.shot('select-menu-upwards-in-dialog');

  assert.equal(await menu.evaluate((element) => element.parentElement === document.querySelector('dialog')), true);
  const [menuBox, triggerBox] = [await box(menu), await box(trigger)];
  assert.ok(menuBox.bottom <= triggerBox.top, `menu ${JSON.stringify(menuBox)} above trigger ${JSON.stringify(triggerBox)}`);
  assert.ok(menuBox.top >= 0, `menu inside the window: ${JSON.stringify(menuBox)}`);
  const option = page.getByRole('option', { name: 'TikTok' });
  assert.equal(
    await option.evaluate((element) => {
      const { left, top, width, height } = element.getBoundingClientRect();
      return element.contains(document.elementFromPoint(left + width / 2, top + height / 2));
    }),
    true,
    'the option is the topmost element at its place',
  );

  await option.click();
  await menu.waitFor({ state: 'detached' });
  await settlesTo(() => page.getByTestId('chosen').textContent(), 'tiktok', 'the value chosen');
  assert.equal(await page.locator('dialog').evaluate((dialog) => dialog.open), true);
  await settlesTo(() => trigger.textContent(), 'TikTok', 'the choice shown on the button');
});

test('searchable select: unknown value, matches by description or group, arrows, action', async (t) => {
  const session = await suite.open(t, { fixture: 'select-searchable', desktop: false });
  const { page } = session;
  const trigger = page.getByRole('button', { name: '平台', exact: true });
  assert.equal(await trigger.textContent(), '请选择');

  await trigger.click();
  const search = page.getByRole('searchbox', { name: '搜索选项' });
  for (const [text, shown] of [
    ['twitter', ['# 社交', 'X']],
    ['短视频', ['# 短视频', 'TikTok', '抖音']],
    ['微博', ['没有匹配的选项']],
  ]) {
    await search.fill(text);
    await settlesTo(() => listed(page), shown, `search ${text}`);
    if (text === 'twitter') await session.shot('select-search-by-description');
  }

  await search.fill('');
  await page.getByRole('option', { name: 'TikTok' }).waitFor();
  await pressAndFollow(page, [
    ['ArrowDown', 'TikTok'],
    ['ArrowDown', '抖音'],
    ['ArrowDown', 'X'],
    ['ArrowDown', 'TikTok'],
    ['ArrowUp', 'X'],
    ['ArrowUp', '抖音'],
    ['ArrowUp', 'TikTok'],
  ]);
  await page.keyboard.press('ArrowUp');
  await settlesTo(() => focusedOption(page), 'X', 'ArrowUp from the first option moves the focus to the last');
  await page.keyboard.press('Enter');
  await settlesTo(() => trigger.textContent(), 'X');
  await settlesTo(() => page.evaluate(() => document.activeElement?.getAttribute('aria-label')), '平台', 'the focus back on the button');

  await trigger.click();
  await search.fill('  新平台 ');
  await session.shot('select-action-with-search');
  await page.getByRole('button', { name: '新建平台' }).click();
  await settlesTo(() => page.getByTestId('action-search').textContent(), '[新平台]');
  await settlesTo(() => page.locator('.select-menu').count(), 0, 'the menu closed');
});

/**
 * Whether the topmost element at each of the list's top, middle and bottom is
 * an option (no blank drawn in view). Rows come in with the render after a
 * scroll, so a jump (a wrap to the far end) is checked once drawn.
 */
const optionsFillView = (page) =>
  page.locator('.select-list').evaluate((list) => {
    const { left, width, top, height } = list.getBoundingClientRect();
    return [0.1, 0.5, 0.9].map((at) => document.elementFromPoint(left + width / 2, top + height * at)?.closest('.select-option') !== null);
  });

test('a menu of 2,000 options draws what is in view and its keys reach the far options', async (t) => {
  const session = await suite.open(t, { fixture: 'select-2000-options', desktop: false });
  const { page } = session;
  const trigger = page.getByRole('button', { name: '平台', exact: true });
  const first = page.getByRole('option', { name: '步骤 1 · 点击元素', exact: true });
  await trigger.click();
  await first.waitFor();
  const drawn = await page.locator('.select-option').count();
  assert.ok(drawn < 100, `${drawn} of 2000 options drawn on opening`);
  await settlesTo(() => optionsFillView(page), [true, true, true], 'options in view on opening');
  await page.locator('.select-list').evaluate((list) => (list.scrollTop = list.scrollHeight / 2));
  await settlesTo(() => optionsFillView(page), [true, true, true], 'options in view scrolled halfway');
  await session.shot('select-2000-options-halfway');

  // Down from the search box to the first option, Up wrapping to the last, and on.
  await pressAndFollow(page, [
    ['ArrowDown', '步骤 1 · 点击元素'],
    ['ArrowUp', '步骤 2000 · 点击元素'],
    ['ArrowUp', '步骤 1999 · 点击元素'],
    ['ArrowDown', '步骤 2000 · 点击元素'],
    ['ArrowDown', '步骤 1 · 点击元素'],
    ['ArrowUp', '步骤 2000 · 点击元素'],
  ]);
  await settlesTo(() => optionsFillView(page), [true, true, true], 'options in view at the end of the list');
  await session.shot('select-2000-options-last');

  // Typing narrows to the options holding a 9 (still hundreds); its first and last are reached.
  await page.getByRole('searchbox').fill('9');
  const withNine = Array.from({ length: 2000 }, (_, index) => String(index + 1)).filter((number) => number.includes('9')).length;
  await settlesTo(() => page.locator('.select-option').first().getAttribute('aria-setsize'), String(withNine), 'the options with a 9');
  await pressAndFollow(page, [
    ['ArrowDown', '步骤 9 · 点击元素'],
    ['ArrowUp', '步骤 1999 · 点击元素'],
  ]);
  await page.keyboard.press('Enter');
  await settlesTo(() => trigger.textContent(), '步骤 1999 · 点击元素', 'the far option chosen');
});

test('a menu of 2,000 proxies under a heading, each with a description, draws what is in view and its keys still work', async (t) => {
  const session = await suite.open(t, { fixture: 'select-2000-proxies', desktop: false });
  const { page } = session;
  const trigger = page.getByRole('button', { name: '平台', exact: true });
  await trigger.click();
  await page.getByRole('option', { name: '10.0.0.1:8080' }).waitFor();
  const drawn = await page.locator('.select-option').count();
  assert.ok(drawn < 100, `${drawn} of 2001 options drawn on opening`);
  assert.deepEqual((await listed(page)).slice(0, 3), ['直连', '# 代理', '10.0.0.1:8080']);
  await settlesTo(() => optionsFillView(page), [true, true, true], 'options in view on opening');
  await session.shot('select-2000-proxies-opened');
  await page.locator('.select-list').evaluate((list) => (list.scrollTop = list.scrollHeight / 2));
  await settlesTo(() => optionsFillView(page), [true, true, true], 'options in view scrolled halfway');
  await session.shot('select-2000-proxies-halfway');

  // The arrows pass over the unavailable proxies (every tenth), wrapping at both ends.
  await pressAndFollow(page, [
    ['ArrowDown', '直连'],
    ['ArrowUp', '10.0.7.249:8080'],
    ['ArrowDown', '直连'],
    ['ArrowDown', '10.0.0.1:8080'],
  ]);
  for (let step = 2; step <= 9; step++) await pressAndFollow(page, [['ArrowDown', `10.0.0.${step}:8080`]]);
  await pressAndFollow(page, [['ArrowDown', '10.0.0.11:8080']]);
  await pressAndFollow(page, [
    ['ArrowUp', '10.0.0.9:8080'],
    ['ArrowDown', '10.0.0.11:8080'],
  ]);
  await session.shot('select-2000-proxies-keys');

  // A search by description finds every proxy, under its heading; a narrower one reaches its last match and chooses it.
  await page.getByRole('searchbox').fill('http');
  await settlesTo(() => page.locator('.select-option').first().getAttribute('aria-setsize'), '2000', 'the proxies');
  await page.locator('.select-list').evaluate((list) => (list.scrollTop = 0));
  await settlesTo(async () => (await listed(page)).slice(0, 2), ['# 代理', '10.0.0.1:8080'], 'the heading at the top');
  await page.getByRole('searchbox').fill('10.0.7.24');
  await settlesTo(
    () => listed(page),
    [
      '# 代理',
      '10.0.7.24:8080',
      '10.0.7.240:8080',
      '10.0.7.241:8080',
      '10.0.7.242:8080',
      '10.0.7.243:8080',
      '10.0.7.244:8080',
      '10.0.7.245:8080',
      '10.0.7.246:8080',
      '10.0.7.247:8080',
      '10.0.7.248:8080',
      '10.0.7.249:8080',
    ],
    'the search narrowed',
  );
  await pressAndFollow(page, [
    ['ArrowDown', '10.0.7.24:8080'],
    ['ArrowUp', '10.0.7.249:8080'],
  ]);
  await page.keyboard.press('Enter');
  await settlesTo(() => trigger.textContent(), '10.0.7.249:8080', 'the far option chosen');
});
