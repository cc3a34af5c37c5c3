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
  assert.equal(await page.getByTestId('chosen').textContent(), 'tiktok');
  assert.equal(await page.locator('dialog').evaluate((dialog) => dialog.open), true);
  assert.equal(await trigger.textContent(), 'TikTok');
});

test('searchable select: unknown value, matches by description or group, arrows, action', async (t) => {
  const session = await suite.open(t, { fixture: 'select-searchable', desktop: false });
  const { page } = session;
  const trigger = page.getByRole('button', { name: '平台', exact: true });
  assert.equal(await trigger.textContent(), '请选择');

  await trigger.click();
  const search = page.getByRole('searchbox', { name: '搜索选项' });
  const found = {};
  for (const text of ['twitter', '短视频', '微博']) {
    await search.fill(text);
    found[text] = await listed(page);
    if (text === 'twitter') await session.shot('select-search-by-description');
  }
  assert.deepEqual(found, {
    twitter: ['# 社交', 'X'],
    短视频: ['# 短视频', 'TikTok', '抖音'],
    微博: ['没有匹配的选项'],
  });

  await search.fill('');
  await page.keyboard.press('ArrowDown');
  const moves = [await focusedOption(page)];
  for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowUp', 'ArrowUp', 'ArrowUp']) {
    await page.keyboard.press(key);
    moves.push(await focusedOption(page));
  }
  assert.deepEqual(moves, ['TikTok', '抖音', 'X', 'TikTok', 'X', '抖音', 'TikTok']);
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('Enter');
  await settlesTo(() => trigger.textContent(), 'X');
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), '平台');

  await trigger.click();
  await search.fill('  新平台 ');
  await session.shot('select-action-with-search');
  await page.getByRole('button', { name: '新建平台' }).click();
  await settlesTo(() => page.getByTestId('action-search').textContent(), '[新平台]');
  assert.equal(await page.locator('.select-menu').count(), 0);
});
