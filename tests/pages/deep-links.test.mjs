// Invitations that arrive by address: ostrelin:// links handed to the desktop
// window (fake bridge: launch links and later ones), and "?invitation=" on the
// web, each shown as the invitation flow against the service stand-in.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { seedOrganisation } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
const NEW_URL = 'deep-link://new-url';
const PENDING_KEY = 'ostrelin.pendingInvitation';
const PREVIEW = '/api/v1/auth/invitations/preview';

async function seedInvitations() {
  await suite.started;
  await suite.standin.reset();
  const { organization } = await seedOrganisation(suite.standin, { roles: ['owner'] });
  const second = (await seedOrganisation(suite.standin, { name: '北辰团队', roles: ['owner'] })).organization;
  const [first, other] = (
    await suite.standin.seed({
      invitations: [
        { organizationId: organization.id, email: 'guest@example.com' },
        { organizationId: second.id, email: 'guest@example.com' },
      ],
    })
  ).invitations;
  return { organization, second, first, other };
}

const flowHeading = (page, name) => page.getByRole('heading', { name: `加入「${name}」` });

test('the desktop listens for new links before it asks for the launch links; a launch link is shown as the flow', async (t) => {
  const { organization, first } = await seedInvitations();
  const session = await suite.open(t, {
    label: 'launch-link',
    answers: { 'plugin:deep-link|get_current': { value: [`ostrelin://invite?token=${first.token}`] } },
  });
  const { page, bridge } = session;
  await flowHeading(page, organization.name).waitFor();
  await session.shot('launch-link-flow');
  const order = bridge.invocations
    .filter((call) => call.name === 'plugin:deep-link|get_current' || (call.name === 'plugin:event|listen' && call.args.event === NEW_URL))
    .map((call) => call.name);
  assert.deepEqual(order, ['plugin:event|listen', 'plugin:deep-link|get_current']);
  await settlesTo(async () => JSON.parse(await session.localStorage(PENDING_KEY))?.token, first.token, 'the launch link kept');
});

test('a launch link already handled in this session is not offered; later links are, invitation links only', async (t) => {
  const { second, first, other } = await seedInvitations();
  const session = await suite.open(t, {
    navigate: false,
    label: 'handled-launch-link',
    answers: { 'plugin:deep-link|get_current': { value: [`ostrelin://invite?token=${first.token}`] } },
  });
  const { page, bridge } = session;
  await page.addInitScript((token) => window.sessionStorage.setItem('ostrelin.handledInvitation', token), first.token);
  await session.goto('/');
  await bridge.waitForCalls('plugin:deep-link|get_current');
  await page.getByRole('heading', { name: '登录 Ostrelin' }).waitFor();
  await session.shot('handled-launch-link-not-offered');
  assert.equal(await session.localStorage(PENDING_KEY), null);

  await bridge.emit(NEW_URL, [
    `https://example.com/invite#token=${other.token}`,
    `ostrelin://settings?token=${other.token}`,
    `OSTRELIN://invite?token=${other.token}`,
  ]);
  assert.equal(await session.localStorage(PENDING_KEY), null);
  assert.equal(await page.getByRole('heading', { name: '登录 Ostrelin' }).count(), 1);
  assert.equal((await suite.standin.received(PREVIEW)).length, 0);

  await bridge.emit(NEW_URL, [`ostrelin://invite/?token=${other.token}`]);
  await flowHeading(page, second.name).waitFor();
  await session.shot('new-link-flow');
});

test('on the web, "?invitation=" is offered and taken out of the address without a new history entry', async (t) => {
  const { organization, first } = await seedInvitations();
  const session = await suite.open(t, { desktop: false, label: 'web-invitation' });
  const { page } = session;
  await page.getByRole('heading', { name: '登录 Ostrelin' }).waitFor();
  const entries = await session.historyLength();
  await session.goto(`/?invitation=${encodeURIComponent(`https://x.example/invite/#token=${first.token}`)}`);
  await flowHeading(page, organization.name).waitFor();
  await settlesTo(() => page.evaluate(() => window.location.search), '', 'the invitation taken out of the address');
  await settlesTo(() => session.historyLength(), entries + 1, 'one entry for the one navigation');
  await settlesTo(async () => JSON.parse(await session.localStorage(PENDING_KEY))?.token, first.token, 'the invitation kept');
  await session.shot('web-invitation-flow');
});
