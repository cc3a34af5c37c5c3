// The window from its first picture until the first page has content: one
// loading screen ("正在进入工作台…"), in one place, on one background,
// whichever step the start waits on (the program's script, the workspace's
// script, the identity, the page's script, the page's record), and from
// signing in to the first page, never the frame without its page. Each step
// is held until the window has drawn it a few times, so every step is seen.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { before, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';

const suite = pageSuite(import.meta.url);
const accountId = randomUUID();
let people;

before(async () => {
  await suite.started;
  people = await seedOrganisation(suite.standin, {
    roles: ['member'],
    accounts: [{ id: accountId, displayName: '店铺主账号', platform: 'Shopify' }],
  });
});

/**
 * Runs in the page before its scripts: on every animation frame, notes what
 * the window shows: the colour painted at its four corners, each loading
 * region a user can see (its box and text), the page's heading and whether
 * the side navigation is seen.
 */
function recordStart() {
  if (window.top !== window) return;
  const samples = [];
  window.startSamples = samples;
  const clear = (colour) => colour === 'rgba(0, 0, 0, 0)' || colour === 'transparent';
  const canvas = () => {
    for (const element of [document.documentElement, document.body]) {
      const colour = element ? getComputedStyle(element).backgroundColor : 'transparent';
      if (!clear(colour)) return colour;
    }
    return 'rgb(255, 255, 255)';
  };
  const paintedAt = (x, y) => {
    for (let element = document.elementFromPoint(x, y); element; element = element.parentElement) {
      const colour = getComputedStyle(element).backgroundColor;
      if (!clear(colour)) return colour;
    }
    return canvas();
  };
  // Seen: a box of some size whose middle is not covered by something else.
  const seen = (element) => {
    const box = element.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) return false;
    const hit = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
    return hit !== null && element.contains(hit);
  };
  const sample = () => {
    const width = window.innerWidth;
    const height = window.innerHeight;
    samples.push({
      corners: [paintedAt(4, 4), paintedAt(width - 4, 4), paintedAt(4, height - 4), paintedAt(width - 4, height - 4)],
      loading: [...document.querySelectorAll('[role="status"]')].filter(seen).map((element) => {
        const box = element.getBoundingClientRect();
        return { box: [box.x, box.y, box.width, box.height].map(Math.round).join(','), text: element.textContent.trim() };
      }),
      heading: [...document.querySelectorAll('h1')].find(seen)?.textContent.trim() ?? null,
      nav: [...document.querySelectorAll('nav[aria-label="工作区导航"]')].some(seen),
      // The parser has reached the page's body, where the loading screen is first.
      body: document.getElementById('root') !== null,
    });
    requestAnimationFrame(sample);
  };
  requestAnimationFrame(sample);
}

// What every signed-in start waits on before its page: the program's and the
// workspace's scripts, then the identity.
const ENTRY = [/\/assets\/App-[^/]+\.js$/, /\/assets\/SignedInWorkspace-[^/]+\.js$/, /\/api\/v1\/auth\/me$/];

const STARTS = [
  {
    name: 'a start at the root, where the desktop window opens',
    route: '/',
    heading: '全部账号',
    steps: [...ENTRY, /\/assets\/AccountListRoute-[^/]+\.js$/],
    step: 'start-at-root',
  },
  {
    name: "a start on an account's page, which reads the account first",
    route: `/accounts/${accountId}`,
    heading: '店铺主账号',
    steps: [...ENTRY, /\/assets\/AccountDetailRoute-[^/]+\.js$/, new RegExp(`/api/v1/accounts/${accountId}$`)],
    step: 'start-on-account',
  },
];

for (const { name, route, heading, steps, step } of STARTS) {
  test(`${name} shows one loading screen in one place on one background until the page is there`, async (t) => {
    const session = await suite.open(t, {
      route,
      navigate: false,
      storage: signedInAs(people.users.member),
      label: step,
    });
    const { page } = session;
    await page.addInitScript(recordStart);
    const held = [];
    steps.forEach((pattern, index) =>
      page.route(pattern, async (request) => {
        // Let the window draw this step a few times before it may go on.
        const drawn = await page.evaluate(() => window.startSamples.length);
        await page.waitForFunction((count) => window.startSamples.length >= count + 3, drawn);
        if (!held.includes(index)) {
          held.push(index);
          await session.shot(`${step}-waiting-${held.length}`);
        }
        await request.continue();
      }),
    );
    await session.goto(route);
    await page.getByRole('heading', { name: heading, level: 1 }).waitFor();
    await page.waitForFunction((shown) => window.startSamples.some((sample) => sample.heading === shown), heading);
    await session.shot(step);

    assert.deepEqual(
      held.toSorted((a, b) => a - b),
      steps.map((_, index) => index),
      'the start waited on each step',
    );
    const samples = await page.evaluate(() => window.startSamples);
    const waiting = samples.slice(
      0,
      samples.findIndex((sample) => sample.heading === heading),
    );
    assert.ok(waiting.length > steps.length * 3, `the window was seen while it waited (${waiting.length} pictures)`);
    // On a loaded machine a picture may come while the parser has read only
    // the head: it shows the background alone (checked below with the rest).
    const drawn = waiting.filter((sample) => sample.body);
    const screens = new Set(drawn.map((sample) => JSON.stringify(sample.loading)));
    assert.deepEqual(
      [...screens].map((screen) => JSON.parse(screen)),
      [[drawn[0].loading[0]]],
      'one loading screen, the same in every picture',
    );
    assert.equal(drawn[0].loading[0]?.text, '正在进入工作台…');
    assert.deepEqual([...new Set(waiting.flatMap((sample) => sample.corners))], ['rgb(247, 248, 251)'], 'one background');
  });
}

// What signing in waits on before the first page: the workspace's script, the
// identity, the account list's script.
const AFTER_SIGN_IN = [/\/assets\/SignedInWorkspace-[^/]+\.js$/, /\/api\/v1\/auth\/me$/, /\/assets\/AccountListRoute-[^/]+\.js$/];

test('signing in shows one loading screen until the first page is there, and no stylesheet is added on the way', async (t) => {
  const session = await suite.open(t, { route: '/', navigate: false, label: 'sign-in-to-first-page' });
  const { page } = session;
  await page.addInitScript(recordStart);
  const held = [];
  AFTER_SIGN_IN.forEach((pattern, index) =>
    page.route(pattern, async (request) => {
      const drawn = await page.evaluate(() => window.startSamples.length);
      await page.waitForFunction((count) => window.startSamples.length >= count + 3, drawn);
      held.push(index);
      await request.continue();
    }),
  );
  await session.goto('/');
  await page.getByRole('heading', { name: '登录 Ostrelin' }).waitFor();
  await page.getByRole('textbox', { name: '邮箱' }).fill(people.users.member.email);
  await page.getByLabel('密码', { exact: true }).fill(people.users.member.password);
  const signedOut = await page.evaluate(() => window.startSamples.length);
  await page.locator('button[type=submit]').click();
  await page.getByRole('heading', { name: '全部账号', level: 1 }).waitFor();
  await page.waitForFunction(() => window.startSamples.some((sample) => sample.heading === '全部账号'));
  await session.shot('sign-in-to-first-page');

  assert.deepEqual(held.toSorted(), [0, 1, 2], 'signing in waited on each step');
  const samples = (await page.evaluate(() => window.startSamples)).slice(signedOut);
  const waiting = samples.slice(
    samples.findIndex((sample) => sample.heading !== '登录 Ostrelin'),
    samples.findIndex((sample) => sample.heading === '全部账号'),
  );
  assert.ok(waiting.length > AFTER_SIGN_IN.length * 3, `the window was seen while it waited (${waiting.length} pictures)`);
  assert.deepEqual(
    [...new Set(waiting.map((sample) => JSON.stringify({ loading: sample.loading, nav: sample.nav })))].map((seen) => JSON.parse(seen)),
    [{ loading: [{ box: '0,0,1280,800', text: '正在进入工作台…' }], nav: false }],
    'one loading screen over the whole window, never the frame without its page',
  );
  // The program's one stylesheet came with the page: WebKit draws nothing a
  // page adds while a stylesheet inserted later is still loading.
  assert.equal(await page.locator('link[rel="stylesheet"]').count(), 1);
});
