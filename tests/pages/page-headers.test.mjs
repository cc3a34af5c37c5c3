// Every page's header looks the same whether or not the proxies page was
// opened before it: the header rules several pages share come with the
// shared stylesheet, not with one page's own.
import assert from 'node:assert/strict';
import { before, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { contentRecord } from './harness/records.mjs';
import { pageSuite } from './harness/suite.mjs';

const suite = pageSuite(import.meta.url);
let people;

const ids = {};

before(async () => {
  await suite.started;
  people = await seedOrganisation(suite.standin, { roles: ['owner'], accounts: [{ displayName: '店铺主账号', platform: 'Shopify' }] });
  const data = await suite.standin.request('GET', 'data');
  ids.account = data.accounts.find((account) => account.organizationId === people.organization.id).id;
  const content = contentRecord(people.organization.id);
  ids.content = content.id;
  await suite.standin.data({ contents: [content] });
});

const PAGES = ['/accounts', '/automation', '/media', '/contents', '/browser-extensions', '/platform-catalog', '/about', '/integrations'];

// The look and place of the header's eyebrow and description.
const header = (page) =>
  page.evaluate(() => {
    const look = (selector) => {
      const element = document.querySelector(selector);
      if (!element) return null;
      const style = getComputedStyle(element);
      const { top } = element.getBoundingClientRect();
      return { fontSize: style.fontSize, color: style.color, margin: style.margin, top: Math.round(top) };
    };
    return { eyebrow: look('.page-eyebrow'), description: look('.page-description') };
  });

const visit = async (session, route) => {
  await session.page.evaluate((address) => {
    window.location.hash = `#${address}`;
  }, route);
  await session.waitForRoute(route);
};

for (const route of PAGES) {
  test(`the header of ${route} is the same before and after the proxies page`, async (t) => {
    const session = await suite.open(t, { route, storage: signedInAs(people.users.owner) });
    const { page } = session;
    const step = route.slice(1).replaceAll('/', '-');
    await page.locator('.page-eyebrow, .page-description').first().waitFor();
    const first = await header(page);
    await session.shot(`${step}-first`);

    await visit(session, '/proxies');
    await page.getByRole('heading', { level: 1, name: '代理管理' }).waitFor();
    await visit(session, route);
    await page.locator('.page-eyebrow, .page-description').first().waitFor();
    assert.deepEqual(await header(page), first);
    await session.shot(`${step}-after-proxies`);
  });
}

test('every page with a way back has the same back link, above its title', async (t) => {
  const session = await suite.open(t, { route: '/accounts', storage: signedInAs(people.users.owner) });
  const { page } = session;
  // Each row names the title its page shows once loaded: while loading, a
  // page shows a back link of its own, which is replaced when the record comes.
  const pages = [
    [`/accounts/${ids.account}`, '返回账号列表', '店铺主账号'],
    [`/accounts/${ids.account}/edit`, '返回账号列表', '编辑账号'],
    [`/contents/${ids.content}`, '返回内容列表', '春季上新'],
  ];
  const looks = [];
  for (const [route, label, title] of pages) {
    await visit(session, route);
    await page.getByRole('heading', { level: 1, name: title, exact: true }).waitFor();
    const back = page.getByRole('button', { name: label, exact: true });
    await back.waitFor();
    looks.push(
      await back.evaluate((element) => {
        const style = getComputedStyle(element);
        const title = document.querySelector('main h1').getBoundingClientRect();
        return {
          look: [style.fontSize, style.color, style.borderTopStyle, style.backgroundColor, style.paddingLeft].join(' '),
          above: element.getBoundingClientRect().bottom <= title.top,
        };
      }),
    );
    await session.shot(`back-link${route.replace(/[0-9a-f-]{36}/g, 'id').replaceAll('/', '-')}`);
  }
  assert.deepEqual(
    looks.map((entry) => entry.above),
    pages.map(() => true),
  );
  assert.equal(new Set(looks.map((entry) => entry.look)).size, 1, JSON.stringify(looks));
});

test('the cloud workbench keeps the page margin of every other page', async (t) => {
  const session = await suite.open(t, { route: '/accounts', storage: signedInAs(people.users.owner) });
  const { page } = session;
  const titleCorner = async () => {
    await page.locator('main h1').first().waitFor();
    return page
      .locator('main h1')
      .first()
      .evaluate((title) => {
        const { left, top } = title.getBoundingClientRect();
        return [Math.round(left), Math.round(top)];
      });
  };
  const accounts = await titleCorner();
  await visit(session, '/remote');
  await page.getByRole('toolbar', { name: '工作台工具栏' }).waitFor();
  const [left] = await titleCorner();
  assert.equal(left, accounts[0]);
  await session.shot('remote-workbench-margin');
});
