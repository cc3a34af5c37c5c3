// A list whose refresh fails while its rows are on show keeps the rows and
// tells of the failure with its retry (the account list, the content library
// and the media library); the retry reads the list again. The failure floats
// over the list: no row moves when it comes or goes, so a click aimed at a row
// lands on that row.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { before, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { contentRecord } from './harness/records.mjs';
import { pageSuite } from './harness/suite.mjs';

const suite = pageSuite(import.meta.url);
let people;

before(async () => {
  await suite.started;
  people = await seedOrganisation(suite.standin, { accounts: [{ displayName: '店铺主账号', platform: 'Shopify' }] });
  const at = '2026-03-01T08:00:00Z';
  const organizationId = people.organization.id;
  await suite.standin.data({
    contents: [contentRecord(organizationId)],
    media: [
      {
        id: randomUUID(),
        organizationId,
        kind: 'document',
        name: '说明.pdf',
        size: 2048,
        mimeType: 'application/pdf',
        status: 'ready',
        createdAt: at,
      },
    ],
  });
});

const LISTS = [
  // The account list has no empty line above its table: a message takes a line of its own there.
  { route: '/accounts', list: /\/api\/v1\/accounts\?/, row: '店铺主账号', warning: /请求失败|操作失败/, retry: '重新加载', ownLine: true },
  { route: '/contents', list: /\/api\/v1\/contents\?/, row: '春季上新', warning: '刷新失败，当前显示上次加载的内容。', retry: '重试' },
  { route: '/media', list: /\/api\/v1\/content-media\?/, row: '说明.pdf', warning: /请求失败|素材加载失败/, retry: '重试' },
];

for (const { route, list, row, warning, retry, ownLine = false } of LISTS) {
  test(`${route}: a failed refresh keeps the rows on show and offers its retry`, async (t) => {
    const session = await suite.open(t, { route, storage: signedInAs(people.users.owner) });
    const { page } = session;
    const main = page.locator('main');
    const shown = main.getByText(row).first();
    await shown.waitFor();
    const placed = await shown.boundingBox();

    // The list's next reads are refused; a visit elsewhere and back reads it again.
    const refuse = (answer) => answer.fulfill({ status: 503, json: {} });
    await page.route(list, refuse);
    await page.evaluate(() => {
      window.location.hash = '#/about';
    });
    await session.waitForRoute('/about');
    await page.evaluate((address) => {
      window.location.hash = `#${address}`;
    }, route);
    const alert = main.getByRole('alert').filter({ hasText: warning });
    await alert.waitFor();
    await shown.waitFor();
    if (ownLine) {
      const [message, header] = [await alert.boundingBox(), await main.locator('thead').boundingBox()];
      assert.ok(message.y + message.height <= header.y, `the failure lies over the header: ${JSON.stringify([message, header])}`);
    } else assert.deepEqual(await shown.boundingBox(), placed, 'the failure moved the row');
    await session.shot(`${route.slice(1)}-refresh-failed`);

    await page.unroute(list, refuse);
    await alert.getByRole('button', { name: retry }).click();
    await alert.waitFor({ state: 'detached' });
    assert.deepEqual(await shown.boundingBox(), placed, 'the retry moved the row');
  });
}
