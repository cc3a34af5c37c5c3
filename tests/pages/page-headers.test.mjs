// Every page's header looks the same whether or not the proxies page was
// opened before it: the header rules several pages share come with the
// shared stylesheet, not with one page's own.
import assert from 'node:assert/strict';
import { before, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';

const suite = pageSuite(import.meta.url);
let people;

before(async () => {
  await suite.started;
  people = await seedOrganisation(suite.standin, { roles: ['owner'] });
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
