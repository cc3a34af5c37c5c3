// The person in a recording browser, acting through its DevTools endpoint:
// opens the page, types a name, clicks "发送" and ends the recording with the
// control in the page. Prints "done" when the control has gone.
//
// Usage: node recording_person.mjs <DevTools port> <page address>
import { createRequire } from 'node:module';

const { chromium } = createRequire(new URL('../pages/package.json', import.meta.url))('playwright-core');
const [port, address] = process.argv.slice(2);
const LIMIT_MS = 60000;

const browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { timeout: LIMIT_MS });
try {
  const page = browser
    .contexts()[0]
    .pages()
    .find((each) => !each.url().startsWith('chrome-extension:'));
  if (!page) throw new Error('the recording browser shows no tab');
  await page.goto(address, { timeout: LIMIT_MS });
  const end = page.getByRole('button', { name: '结束录制' });
  await end.waitFor({ timeout: LIMIT_MS });
  await page.locator('#name').click();
  await page.keyboard.type('小明');
  await page.locator('#send').click();
  await end.click();
  await end.waitFor({ state: 'detached', timeout: LIMIT_MS });
  console.log('done');
} finally {
  // Leaves the browser running: the desktop program owns it.
  await browser.close().catch(() => {});
}
