// A page-test file with a test that passes and one that fails while its page
// waits on a request and was told a failure. harness.test.mjs runs it through
// run.mjs: only the failed test's page is reported, with its picture.
import { test } from 'node:test';

import { pageSuite } from './suite.mjs';

const suite = pageSuite(import.meta.url);

test('passes', async (t) => {
  await suite.open(t, { label: 'calm' });
});

test('fails while its page waits', async (t) => {
  const { page } = await suite.open(t, { label: 'stuck' });
  await page.route('**/held-forever', () => undefined);
  await page.route('**/fails', (route) => route.fulfill({ status: 500, body: '' }));
  await page.evaluate(() => {
    void fetch('/held-forever?secret=1').catch(() => undefined);
    void fetch('/fails').then(() => console.error('the read failed'));
  });
  await page.getByText('never drawn').waitFor({ timeout: 1000 });
});
