// Addresses a user may not open go to the account list, replacing the history
// entry; the old automation address of an account becomes its detail with the
// automation tab; desktop-only pages are not offered in a plain browser.
import assert from 'node:assert/strict';
import { before, test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';

const suite = pageSuite(import.meta.url);
let people;

before(async () => {
  await suite.started;
  people = await seedOrganisation(suite.standin, { roles: ['member', 'auditor'] });
});

const REDIRECTS = [
  { role: 'member', opened: '/audit', lands: '/accounts', step: 'member-audit-to-accounts' },
  { role: 'auditor', opened: '/accounts/x/automation', lands: '/accounts', step: 'auditor-automation-to-accounts' },
  {
    role: 'member',
    opened: '/accounts/x/automation?group=g',
    lands: '/accounts/x?group=g&tab=automation',
    step: 'member-automation-to-detail-tab',
  },
];

for (const { role, opened, lands, step } of REDIRECTS) {
  test(`${role} opening ${opened} lands on ${lands} without a new history entry`, async (t) => {
    const session = await suite.open(t, { route: '/accounts', storage: signedInAs(people.users[role]), label: step });
    const { page } = session;
    await page.getByRole('heading', { name: '全部账号' }).waitFor();
    const entries = await session.historyLength();

    await page.evaluate((route) => {
      window.location.hash = `#${route}`;
    }, opened);
    await session.waitForRoute(lands);
    assert.equal(await session.historyLength(), entries + 1, 'the redirect replaced the entry the address made');
    await session.shot(step);
    await page.goBack();
    await session.waitForRoute('/accounts');
  });
}

const SETTINGS = [
  { desktop: false, lands: '/accounts', entries: ['平台列表', '浏览器插件', '关于与更新'], step: 'browser-integrations-to-accounts' },
  {
    desktop: true,
    lands: '/integrations',
    entries: ['平台列表', '浏览器插件', '关于与更新', '连接 AI 工具'],
    step: 'desktop-integrations-page',
  },
];

for (const { desktop, lands, entries, step } of SETTINGS) {
  test(`"/integrations" in ${desktop ? 'the desktop' : 'a plain browser'} shows ${lands}; the settings menu offers ${entries.length} entries`, async (t) => {
    const session = await suite.open(t, { desktop, route: '/integrations', storage: signedInAs(people.users.member), label: step });
    const { page } = session;
    await session.waitForRoute(lands);
    await page.getByRole('heading', { name: desktop ? '连接 AI 工具' : '全部账号' }).waitFor();
    await page.getByRole('button', { name: '设置' }).hover();
    const menu = page.getByRole('menu', { name: '设置' });
    await menu.waitFor();
    assert.deepEqual(await menu.getByRole('menuitem').allTextContents(), entries);
    await session.shot(step);
  });
}

// An account id from the address goes into the service path as one segment:
// it can neither climb out of "/accounts/" nor end up at another endpoint.
const FOREIGN_IDS = [
  { address: '/accounts/..%2Fauth%2Flogout', asked: ['/api/v1/accounts/..%2Fauth%2Flogout'], step: 'account-id-with-slashes' },
  { address: '/accounts/%2E%2E', asked: [], step: 'account-id-dot-dot' },
];

for (const { address, asked, step } of FOREIGN_IDS) {
  test(`the account address ${address} asks ${asked.length ? asked.join() : 'nothing'} and never another endpoint`, async (t) => {
    const member = people.users.member;
    const session = await suite.open(t, { route: '/accounts', storage: signedInAs(member), label: step });
    const { page } = session;
    await page.getByRole('heading', { name: '全部账号' }).waitFor();
    const seen = (await suite.standin.received()).length;

    await page.evaluate((route) => {
      window.location.hash = `#${route}`;
    }, address);
    await page.getByRole('alert').waitFor();
    await session.shot(step);
    const after = (await suite.standin.received())
      .slice(seen)
      .filter((request) => request.headers.authorization === `Bearer ${member.token}`);
    // What the account list, the frame and the cloud workbench's synchronisation load for themselves may still be arriving.
    const listLoads = [
      '/api/v1/accounts',
      '/api/v1/groups/tree',
      '/api/v1/platform-catalog',
      '/api/v1/network-profiles',
      '/api/v1/auth/invitations/pending',
      '/api/v1/automation/tasks/due',
      '/api/v1/remote-start-requests',
    ];
    const paths = after.filter((request) => !listLoads.includes(request.path)).map((request) => request.path);
    assert.deepEqual([...new Set(paths)], asked);
    assert.equal((await suite.standin.service('GET', '/api/v1/auth/me', { token: member.token })).status, 200);
  });
}
