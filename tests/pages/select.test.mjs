// The select control in a real browser layout: its menu at the bottom of a
// modal dialog, search, keyboard moves and the action entry.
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

  // Each key waits for the focus the one before moved: a key pressed before
  // that would reach the entry that had the focus.
  await search.fill('');
  await page.getByRole('option', { name: 'TikTok' }).waitFor();
  for (const [key, option] of [
    ['ArrowDown', 'TikTok'],
    ['ArrowDown', '抖音'],
    ['ArrowDown', 'X'],
    ['ArrowDown', 'TikTok'],
    ['ArrowUp', 'X'],
    ['ArrowUp', '抖音'],
    ['ArrowUp', 'TikTok'],
  ]) {
    await page.keyboard.press(key);
    await settlesTo(() => focusedOption(page), option, `${key} moves the focus to ${option}`);
  }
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
