// Service answers the front end cannot trust: every list and detail page is
// served records whose fields are missing, null or of the wrong type. Each
// page must stay readable: no error page, no blank window.
import assert from 'node:assert/strict';
import { randomBytes, randomUUID } from 'node:crypto';
import { before, test } from 'node:test';

import { signedInAs } from './harness/people.mjs';
import { contentRecord } from './harness/records.mjs';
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
  // One record of each kind the pages show that the demo does not have yet:
  // a content with its attachment, a publication of it and a run.
  const organizationId = membership.organizationId;
  const at = '2026-03-01T08:00:00Z';
  ids.media = randomUUID();
  ids.content = randomUUID();
  const media = { id: ids.media, kind: 'image', name: '封面.png', size: 2048, mimeType: 'image/png', status: 'ready' };
  const content = contentRecord(organizationId, {
    id: ids.content,
    title: '春季上新',
    tags: ['上新'],
    mediaIds: [ids.media],
    coverId: ids.media,
    creatorName: '演示所有者',
    updaterName: '演示所有者',
  });
  const publication = {
    id: randomUUID(),
    contentId: ids.content,
    organizationId,
    providerKey: 'tiktok',
    targetName: '演示短视频号',
    contentRevision: 1,
    mediaType: 'image',
    createdAt: at,
    status: 'published',
    errorMessage: null,
    syncError: null,
    metrics: null,
    publicPostId: null,
    publishId: null,
    retrySafe: false,
  };
  const script = mine(data.automation?.scripts)[0];
  const runs = script
    ? [
        {
          id: randomUUID(),
          organizationId,
          taskId: randomUUID(),
          accountId: ids.account,
          accountName: '店铺主账号',
          scriptId: script.id,
          scriptName: script.versions.at(-1).name,
          scriptVersion: script.versions.at(-1).version,
          displayVersion: script.versions.at(-1).version,
          state: 'succeeded',
          stateVersion: 3,
          businessOutcome: 'success',
          commitOutcome: 'committed',
          executionTarget: 'local',
          graph: script.versions.at(-1).graph,
          inputs: {},
          createdAt: at,
          failureScreenshotId: null,
        },
      ]
    : [];
  await suite.standin.data({
    media: [media, ...(data.media ?? [])],
    contents: [content, ...(data.contents ?? [])],
    publications: [publication, ...(data.publications ?? [])],
    automation: { ...data.automation, runs: [...runs, ...(data.automation?.runs ?? [])] },
  });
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
  `/contents/${ids.content}`,
  { route: `/contents/${ids.content}`, tab: '发布记录' },
  { route: `/contents/${ids.content}`, tab: '数据统计', shot: 'statistics' },
  `/contents/${ids.content}/edit`,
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
  // The image studio: its models and its earlier operations.
  { route: '/media', open: { role: 'button', name: /^AI (生成图片|创作记录)$/ } },
  // The dialog that binds a script to the account: the scripts and the chosen one's versions.
  { route: `/accounts/${ids.account}?tab=automation`, open: { role: 'button', name: '添加自动化' } },
  // The organisation switcher's list of the user's organisations (last: the frame keeps it open);
  // every spoiled membership lacks its organisation, so none is offered.
  { route: '/accounts', open: { role: 'button', name: /^当前团队：/, shows: '暂无可用团队' } },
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
    for (const entry of routes()) {
      // An entry is an address, or an address and the tab or the control to open there
      // (with the name of its screenshot when the address has several).
      const { route, tab, open, shot } = typeof entry === 'string' ? { route: entry } : entry;
      await session.goto(route);
      await page.locator('main, .route-error').first().waitFor();
      // A page's module loads the first time it opens; a move within the
      // document does not wait for the network, so wait for the page itself.
      await page
        .locator('main .loading-screen')
        .waitFor({ state: 'detached', timeout: 15_000 })
        .catch(() => {});
      if (tab) {
        await page
          .getByRole('tab', { name: tab })
          .click({ timeout: 5_000 })
          .catch(() => failures.push(`${route}: no tab ${tab}`));
      }
      if (open) {
        await page
          .getByRole(open.role, { name: open.name })
          .click({ timeout: 5_000 })
          .catch(() => failures.push(`${route}: no ${open.role} ${open.name}`));
        // What the opened control shows once it has read its answer, or the error page.
        if (open.shows) {
          await page
            .locator('.route-error')
            .or(page.getByText(open.shows))
            .first()
            .waitFor({ timeout: 10_000 })
            .catch(() => failures.push(`${route}: never shows ${open.shows}`));
        }
      }
      await page.waitForLoadState('networkidle');
      const shown = await page.evaluate(() => ({
        errorPage: document.querySelector('.route-error')?.textContent ?? null,
        main: document.querySelector('main')?.innerText.trim().length ?? 0,
      }));
      await session.shot(`${variant}-${pageName(route)}${shot ? `-${shot}` : `${tab ? '-tab' : ''}${open ? '-open' : ''}`}`);
      if (shown.errorPage !== null || shown.main === 0) failures.push(`${route}: ${shown.errorPage ?? 'empty main area'}`);
    }
    assert.deepEqual(failures, []);
  });
}
