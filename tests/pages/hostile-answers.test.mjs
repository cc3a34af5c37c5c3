// Service answers the front end cannot trust: every list and detail page is
// served records whose fields are missing, null or of the wrong type. Each
// page must stay readable: no error page, no blank window.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { before, test } from 'node:test';

import { signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';

const suite = pageSuite(import.meta.url, { standin: { demo: true } });
const DEMO_OWNER = 'owner@demo.ostrelin.test';

let owner;
const ids = {};

before(async () => {
  await suite.started;
  const data = await suite.standin.request('GET', 'data');
  const user = data.users.find((entry) => entry.email === DEMO_OWNER);
  const membership = data.memberships.find((entry) => entry.userId === user.id);
  owner = { token: randomBytes(24).toString('hex') };
  await suite.standin.seed({ tokens: [{ token: owner.token, userId: user.id, organizationId: membership.organizationId }] });
  const mine = (list) => (list ?? []).filter((entry) => entry.organizationId === membership.organizationId);
  ids.account = mine(data.accounts).find((entry) => entry.state !== 'archived').id;
  ids.script = mine(data.automation?.scripts)[0]?.id;
});

// What each record becomes: its fields (all but "id") left out, null, or of another type.
const VARIANTS = {
  missing: () => undefined,
  null: () => null,
  'wrong-type': (value) => {
    if (typeof value === 'string') return 7;
    if (typeof value === 'number') return 'seven';
    if (typeof value === 'boolean') return 'yes';
    if (Array.isArray(value)) return { length: 1 };
    return 'text';
  },
};

function spoil(record, change) {
  if (typeof record !== 'object' || record === null || Array.isArray(record)) return record;
  const spoiled = {};
  for (const [key, value] of Object.entries(record)) {
    if (key === 'id') spoiled.id = value;
    else {
      const changed = change(value);
      if (changed !== undefined) spoiled[key] = changed;
    }
  }
  return spoiled;
}

// A list answer keeps its envelope and spoils each item; any other answer is spoiled whole.
function spoilAnswer(answer, change) {
  if (answer && Array.isArray(answer.items)) return { ...answer, items: answer.items.map((item) => spoil(item, change)) };
  return spoil(answer, change);
}

// The identity stays readable (without it no page is shown at all).
const KEPT = new Set(['/api/v1/auth/me']);

async function serveSpoiled(page, change) {
  // A pattern, not a predicate: Playwright matches the page's requests itself and hands only the API's to this handler.
  const origin = new URL(`https://${suite.settings.serviceHost}`).origin;
  await page.route(new RegExp(`^${origin.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}/api/v1/`), async (route) => {
    const request = route.request();
    const url = new URL(request.url());
    if (request.method() !== 'GET' || KEPT.has(url.pathname)) return route.fallback();
    try {
      const response = await route.fetch({ url: `${suite.standin.origin}${url.pathname}${url.search}` });
      const type = response.headers()['content-type'] ?? '';
      if (!response.ok() || !type.includes('json')) return route.fulfill({ response });
      return route.fulfill({ response, json: spoilAnswer(await response.json(), change) });
    } catch (error) {
      // The page closed with this request under way: nothing is left to answer.
      if (page.isClosed() || /disposed|has been closed/.test(String(error))) return undefined;
      throw error;
    }
  });
}

const routes = () => [
  '/accounts',
  `/accounts/${ids.account}`,
  `/accounts/${ids.account}?tab=automation`,
  `/accounts/${ids.account}?tab=audit`,
  `/accounts/${ids.account}/edit`,
  '/accounts/new',
  '/proxies',
  '/members',
  '/audit',
  '/platforms',
  '/collected-contents',
  '/collected-contents/users',
  '/contents',
  '/media',
  '/remote',
  '/automation',
  '/automation/scripts',
  ...(ids.script ? [`/automation/scripts/${ids.script}`] : []),
  '/automation/publications',
  '/automation/recordings',
  '/platform-catalog',
  '/browser-extensions',
  '/about',
  '/integrations',
];

const pageName = (route) =>
  route
    .replace(/[0-9a-f-]{36}/g, 'id')
    .replace(/[^a-z]+/g, '-')
    .replace(/^-|-$/g, '');

for (const [variant, change] of Object.entries(VARIANTS)) {
  test(`every page stays readable when records have fields ${variant}`, async (t) => {
    const session = await suite.open(t, {
      navigate: false,
      storage: signedInAs(owner),
      answers: { get_local_runtime_state: { value: [] }, check_desktop_can_leave: { value: null } },
    });
    const { page } = session;
    const failures = [];
    page.on('pageerror', (error) => failures.push(`${error.message}\n${error.stack}`));
    await serveSpoiled(page, change);
    for (const route of routes()) {
      await session.goto(route);
      await page.locator('main, .route-error').first().waitFor();
      // A page's module loads the first time it opens; a move within the
      // document does not wait for the network, so wait for the page itself.
      await page
        .locator('main .loading-screen')
        .waitFor({ state: 'detached', timeout: 15_000 })
        .catch(() => {});
      await page.waitForLoadState('networkidle');
      const shown = await page.evaluate(() => ({
        errorPage: document.querySelector('.route-error')?.textContent ?? null,
        main: document.querySelector('main')?.innerText.trim().length ?? 0,
      }));
      await session.shot(`${variant}-${pageName(route)}`);
      if (shown.errorPage !== null || shown.main === 0) failures.push(`${route}: ${shown.errorPage ?? 'empty main area'}`);
    }
    assert.deepEqual(failures, []);
  });
}
