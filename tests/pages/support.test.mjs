// The customer-support dialog of the top bar: the picture or, in a build
// without one, the fallback text; asked for again at each opening; a click in
// the dialog beside its content keeps it open, the backdrop closes it, and the
// focus returns to "联系客服".
import assert from 'node:assert/strict';
import { before, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
const PICTURE = /\/assets\/customer-support-qr-[^/]*\.png$/;
// A one-pixel PNG standing in for a deployment's picture.
const ONE_PIXEL_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGD4DwABBAEAwS2OUAAAAABJRU5ErkJggg==',
  'base64',
);
let member;

before(async () => {
  await suite.started;
  member = (await seedOrganisation(suite.standin, { roles: ['member'] })).users.member;
});

async function openWorkspace(t, label) {
  const session = await suite.open(t, { desktop: false, route: '/accounts', storage: signedInAs(member), label, navigate: false });
  const asked = [];
  session.page.on('request', (request) => {
    if (PICTURE.test(new URL(request.url()).pathname)) asked.push(request.url());
  });
  await session.goto('/accounts');
  await session.page.getByRole('heading', { name: '全部账号' }).waitFor();
  return { session, asked };
}

test('a build without the picture says so; reopening asks for it again', async (t) => {
  const { session, asked } = await openWorkspace(t, 'support-without-picture');
  const { page } = session;
  const opener = page.getByRole('button', { name: '联系客服' });
  const dialog = page.getByRole('dialog', { name: '联系客服' });

  for (const opening of [1, 2]) {
    await opener.click();
    await dialog.getByText('客服二维码暂未提供，请稍后再试。').waitFor();
    assert.equal(await dialog.getByRole('img', { name: '客服微信二维码' }).count(), 0);
    assert.equal(asked.length, opening, 'each opening asks for the picture');
    if (opening === 1) await session.shot('support-fallback-text');
    await dialog.getByRole('button', { name: '关闭客服二维码' }).click();
    await dialog.waitFor({ state: 'detached' });
  }
});

test('with a picture the dialog shows it; a click beside the content keeps it, the backdrop closes it', async (t) => {
  const { session, asked } = await openWorkspace(t, 'support-with-picture');
  const { page } = session;
  await page.route(PICTURE, (route) => route.fulfill({ status: 200, contentType: 'image/png', body: ONE_PIXEL_PNG }));
  const opener = page.getByRole('button', { name: '联系客服' });
  const dialog = page.getByRole('dialog', { name: '联系客服' });

  await opener.click();
  const picture = dialog.getByRole('img', { name: '客服微信二维码' });
  await picture.waitFor();
  await page.waitForFunction(() => document.querySelector('img[alt="客服微信二维码"]')?.complete);
  assert.equal(await picture.evaluate((image) => image.naturalWidth), 1);
  await dialog.getByText('使用微信扫描下方二维码，添加客服咨询').waitFor();
  await session.shot('support-with-picture');

  const box = await dialog.boundingBox();
  await page.mouse.click(box.x + box.width - 6, box.y + box.height - 6);
  await settlesTo(() => dialog.count(), 1, 'a click inside the dialog beside its content keeps it open');

  await page.mouse.click(8, box.y + box.height / 2);
  await dialog.waitFor({ state: 'detached' });
  await settlesTo(() => page.evaluate(() => document.activeElement?.textContent), '联系客服', 'the focus back on the opener');
  assert.equal(asked.length, 1);
});
