// The platform catalogue's add dialog when the answer to a save is lost after
// the service stored the platform: told as of unknown outcome, with no second
// save offered, and the catalogue read again shows the platform once.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';

const suite = pageSuite(import.meta.url);
const CATALOG = '/api/v1/platform-catalog';

test('an added platform whose answer was lost is told as unknown: no second save, the catalogue shows it once', async (t) => {
  await suite.standin.reset();
  const { users } = await seedOrganisation(suite.standin, { roles: ['owner'] });
  const session = await suite.open(t, { navigate: false, storage: signedInAs(users.owner) });
  const { page } = session;
  await session.goto('/platform-catalog');
  await page.getByText('可选平台').waitFor();

  await suite.standin.queue('POST', CATALOG, { route: true, dropAfterBytes: 1 });
  await page.getByRole('button', { name: '添加平台' }).click();
  const dialog = page.getByRole('dialog', { name: '添加平台' });
  await dialog.getByPlaceholder('例如：小红书').fill('新平台');
  const save = dialog.getByRole('button', { name: '添加平台' });
  await save.click();
  await dialog.getByText('操作结果未知，请刷新列表确认后再重试').waitFor();
  assert.equal(await save.isDisabled(), true, 'no second save of what may be stored');
  // The catalogue behind the dialog was read again and shows the stored platform.
  await page.locator('.platform-card').getByText('新平台', { exact: true }).waitFor();
  await session.shot('platform-add-answer-lost');
  assert.equal((await suite.standin.received(CATALOG)).filter((r) => r.method === 'POST').length, 1);
  await dialog.getByRole('button', { name: '取消' }).click();
  assert.equal(await page.getByText('新平台', { exact: true }).count(), 1);
});
