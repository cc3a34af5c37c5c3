// The public pages invitation and verification e-mails link to, in a plain
// browser against the service stand-in: plain requests (no token, no
// referrer), the document head while shown and after, the ostrelin:// link
// followed 350 ms after the preview, and the failures with "重新加载".
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { TOKEN_KEY, seedOrganisation } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
const PREVIEW = '/api/v1/auth/invitations/preview';

async function seedInvitation(fields = {}) {
  await suite.started;
  await suite.standin.reset();
  const { organization, users } = await seedOrganisation(suite.standin, { roles: ['owner'] });
  const [invitation] = (
    await suite.standin.seed({
      invitations: [{ organizationId: organization.id, email: 'guest@example.com', role: 'admin', ...fields }],
    })
  ).invitations;
  return { organization, owner: users.owner, invitation };
}

const head = (page) =>
  page.evaluate(() => ({
    title: document.title,
    robots: document.querySelector('meta[name="robots"]')?.getAttribute('content') ?? null,
    referrer: document.querySelector('meta[name="referrer"]')?.getAttribute('content') ?? null,
    bodyClass: document.body.classList.contains('public-invitation'),
  }));

test('the invitation page: plain preview, its head while shown and restored when left, the link followed after 350 ms', async (t) => {
  const { organization, owner, invitation } = await seedInvitation();
  const session = await suite.open(t, {
    desktop: false,
    clock: true,
    navigate: false,
    storage: { [TOKEN_KEY]: owner.token },
    label: 'public-invite',
  });
  const { page } = session;
  await session.goto('/');
  await page.getByRole('button', { name: '当前团队：星河团队，切换团队' }).waitFor();
  const before = await head(page);
  await session.pauseClock(1000);
  await session.goto(`/invite#token=${invitation.token}`);
  await page.getByRole('heading', { name: `加入「${organization.name}」` }).waitFor();
  await page.getByText('owner 测试 邀请你以管理员身份加入团队。').waitFor();
  await page.getByText('请使用 guest@example.com 继续。').waitFor();
  assert.deepEqual(await head(page), {
    title: `Ostrelin — 加入「${organization.name}」`,
    robots: 'noindex, nofollow',
    referrer: 'no-referrer',
    bodyClass: true,
  });
  const link = page.getByRole('link', { name: '打开 Ostrelin' });
  assert.equal(await link.getAttribute('href'), `ostrelin://invite?token=${encodeURIComponent(invitation.token)}`);

  const previews = await suite.standin.received(PREVIEW);
  assert.equal(previews.length, 1);
  assert.deepEqual(JSON.parse(previews[0].body), { token: invitation.token });
  assert.equal(previews[0].headers.authorization, undefined, 'no bearer token although one is stored');
  assert.equal(previews[0].headers.referer, undefined);

  // The page opens the program by itself 350 ms after the preview arrived.
  await page.getByText('正在尝试打开 Ostrelin…').waitFor();
  const followed = page.evaluate(
    () =>
      new Promise((resolve) => {
        document.querySelector('a[href^="ostrelin:"]').addEventListener(
          'click',
          (event) => {
            event.preventDefault();
            resolve(performance.now());
          },
          { once: true },
        );
      }),
  );
  await session.shot('invite-page-before-opening');
  await session.clock.runFor(349);
  await settlesTo(() => page.getByText('正在尝试打开 Ostrelin…').count(), 1);
  await session.clock.runFor(1);
  await followed;
  await page.getByText('如果浏览器询问是否打开 Ostrelin，请选择允许。如果没有打开，请安装最新版客户端，再回到此页重试。').waitFor();
  await session.shot('invite-page-link-followed');

  // Leaving the page within the front end restores the head.
  await session.clock.resume();
  await page.evaluate(() => {
    window.history.pushState(null, '', '/accounts');
    window.dispatchEvent(new PopStateEvent('popstate'));
  });
  await page.getByRole('button', { name: '当前团队：星河团队，切换团队' }).waitFor();
  await settlesTo(() => head(page), before, 'the head restored');
});

const FAILURES = [
  { step: 'service-message', answer: { status: 503, json: { message: '服务维护中，请稍后再试' } }, text: '服务维护中，请稍后再试' },
  { step: 'no-message', answer: { status: 502, body: 'bad gateway' }, text: '暂时无法连接，请稍后重试' },
  { step: 'no-answer', answer: { drop: true }, text: '暂时无法连接，请稍后重试' },
];

for (const { step, answer, text } of FAILURES) {
  test(`a preview that fails offers "重新加载": ${step}`, async (t) => {
    const { organization, invitation } = await seedInvitation();
    const settle = await suite.standin.failNext('POST', PREVIEW, answer);
    const session = await suite.open(t, { desktop: false, route: `/invite#token=${invitation.token}`, label: `invite-failed-${step}` });
    const { page } = session;
    await page.getByRole('alert').filter({ hasText: text }).waitFor();
    await settle();
    await session.shot(`invite-failed-${step}`);
    await page.getByRole('button', { name: '重新加载' }).click();
    await page.getByRole('heading', { name: `加入「${organization.name}」` }).waitFor();
    assert.equal(await page.getByRole('alert').count(), 0);
  });
}

const STATES = [
  { step: 'no-token', fragment: '#token=short', text: '邀请链接不完整，请从邀请邮件重新打开。' },
  { step: 'expired', fields: { expiresAt: '2020-01-01T00:00:00.000Z' }, text: '邀请已过期，请联系团队管理员重新发送邀请。' },
  { step: 'revoked', fields: { state: 'revoked' }, text: '邀请已撤销，请联系团队管理员重新发送邀请。' },
];

for (const { step, fields, fragment, text } of STATES) {
  test(`the invitation page without a joinable invitation: ${step}`, async (t) => {
    const { invitation } = await seedInvitation(fields);
    const session = await suite.open(t, {
      desktop: false,
      route: `/invite${fragment ?? `#token=${invitation.token}`}`,
      label: `invite-${step}`,
    });
    const { page } = session;
    await page.getByText(text).waitFor();
    assert.equal(await page.getByRole('link', { name: '打开 Ostrelin' }).count(), 0);
    await session.shot(`invite-${step}`);
  });
}

test('the invitation page: a preview whose organisation and inviter are missing still shows what it has', async (t) => {
  await suite.started;
  await suite.standin.reset();
  await suite.standin.queue('POST', PREVIEW, { json: { email: 'guest@example.com', state: 'pending', organization: null } });
  const session = await suite.open(t, { desktop: false, route: `/invite#token=${'a'.repeat(43)}`, label: 'public-invite-partial' });
  const { page } = session;
  await page.getByText('请使用 guest@example.com 继续。').waitFor();
  assert.equal(await page.locator('.route-error').count(), 0);
  await session.shot('invite-partial-preview');
});

test('the verification page: a link the service does not know, then none at all', async (t) => {
  await suite.started;
  await suite.standin.reset();
  const session = await suite.open(t, { desktop: false, route: `/verify-email#token=${'x'.repeat(40)}`, label: 'verify-failures' });
  const { page } = session;
  await page.getByRole('button', { name: '确认验证邮箱' }).waitFor();
  assert.equal((await head(page)).title, 'Ostrelin — 邮箱验证');
  await page.getByRole('button', { name: '确认验证邮箱' }).click();
  await page.getByRole('alert').filter({ hasText: '验证链接无效或已过期，请重新发送验证邮件' }).waitFor();
  assert.equal(await page.getByRole('button', { name: '确认验证邮箱' }).isEnabled(), true, 'offered again');
  await session.shot('verify-unknown-link');

  await session.goto('/verify-email');
  await page.getByText('验证链接不完整，请重新发送验证邮件。').waitFor();
  assert.equal(await page.getByRole('button', { name: '确认验证邮箱' }).isDisabled(), true);
});
