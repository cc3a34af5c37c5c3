// The sign-in form against the service stand-in: the address goes as typed
// (an e-mail field drops the blanks around it itself), the button waits for an address and eight characters of password and says
// "处理中…" while the request runs, and each failure is shown on the form.
import assert from 'node:assert/strict';
import { before, test } from 'node:test';

import { TOKEN_KEY, seedOrganisation } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
let owner;

before(async () => {
  await suite.started;
  owner = (await seedOrganisation(suite.standin, { roles: ['owner'] })).users.owner;
});

async function openSignIn(t, label) {
  const session = await suite.open(t, { desktop: false, label });
  await session.page.getByRole('heading', { name: '登录 Ostrelin' }).waitFor();
  return session;
}

function form(page) {
  return {
    email: page.getByRole('textbox', { name: '邮箱' }),
    password: page.getByLabel('密码', { exact: true }),
    submit: page.locator('button[type=submit]'),
  };
}

const ATTEMPTS = [
  {
    name: 'an address with capitals and blanks signs in; its capitals are sent as typed',
    email: () => `  ${owner.email.toUpperCase()} `,
    password: () => owner.password,
    heading: '全部账号',
    step: 'sign-in-address-as-typed',
  },
  {
    name: "a wrong password shows the service's message",
    email: () => owner.email,
    password: () => 'wrong-password',
    error: '邮箱或密码错误',
    step: 'sign-in-wrong-password',
  },
  {
    name: 'an unreachable service shows the general failure text',
    email: () => owner.email,
    password: () => owner.password,
    unreachable: true,
    error: '操作失败，请稍后重试',
    step: 'sign-in-service-unreachable',
  },
];

for (const { name, email, password, heading, error, unreachable, step } of ATTEMPTS) {
  test(name, async (t) => {
    const session = await openSignIn(t, step);
    const { page } = session;
    if (unreachable) await page.route(/\/api\/v1\/auth\/login$/, (route) => route.abort('connectionrefused'));
    const fields = form(page);
    await fields.email.fill(email());
    await fields.password.fill(password());
    const sent = page.waitForRequest(/\/api\/v1\/auth\/login$/);
    const placed = async () => [await fields.email.boundingBox(), await fields.password.boundingBox(), await fields.submit.boundingBox()];
    const before = await placed();
    await fields.submit.click();
    // The address goes out as typed, blanks and capitals included.
    assert.deepEqual((await sent).postDataJSON(), { email: email(), password: password() });

    if (heading) {
      await page.getByRole('heading', { name: heading }).waitFor();
    } else {
      await page.getByText(error, { exact: true }).waitFor();
      assert.equal(await fields.submit.textContent(), '登录');
      assert.equal(await session.localStorage(TOKEN_KEY), null);
      // The failure moves neither the fields nor the button: a second click lands where the first did.
      assert.deepEqual(await placed(), before);
    }
    await session.shot(step);
    if (error) {
      // Typing anew ends the failure.
      await fields.password.press('End');
      await fields.password.press('x');
      await page.getByText(error, { exact: true }).waitFor({ state: 'detached' });
    }
  });
}

test('the button waits for an address and eight password characters, says why it waits, and says "处理中…" while signing in, and the link under the card never moves', async (t) => {
  const session = await openSignIn(t, 'sign-in-button-states');
  const { page } = session;
  const fields = form(page);
  // The link under the card stays where it is whether a reason is shown or not.
  const about = page.getByRole('button', { name: '关于与更新' });
  const aboutAt = await about.boundingBox();
  // Whether the button can be pressed, and the reason given as its description.
  const state = async () => [
    await fields.submit.isEnabled(),
    await fields.submit.evaluate((button) => document.getElementById(button.getAttribute('aria-describedby'))?.textContent ?? null),
  ];
  for (const [emailText, passwordText, expected] of [
    ['', '12345678', [false, '请填写邮箱']],
    ['   ', '12345678', [false, '请填写邮箱']],
    // An address without "@" (or with nothing before or after it) is refused here and never sent.
    ['owner.example.com', '12345678', [false, '请输入有效的邮箱地址']],
    ['@example.com', '12345678', [false, '请输入有效的邮箱地址']],
    ['owner@', '12345678', [false, '请输入有效的邮箱地址']],
    [owner.email, '1234567', [false, '密码至少需要 8 个字符']],
    [owner.email, '密码八个字符长度', [true, null]],
  ]) {
    await fields.email.fill(emailText);
    await fields.password.fill(passwordText);
    await settlesTo(state, expected, `${JSON.stringify(emailText)}/${[...passwordText].length}`);
    assert.deepEqual(await about.boundingBox(), aboutAt, `"关于与更新" with ${JSON.stringify(emailText)}/${[...passwordText].length}`);
    if (emailText === owner.email && passwordText === '1234567') await session.shot('sign-in-button-says-why');
  }

  let release;
  const held = new Promise((resolve) => {
    release = resolve;
  });
  await page.route(/\/api\/v1\/auth\/login$/, async (route) => {
    await held;
    await route.fallback();
  });
  await fields.password.fill(owner.password);
  await fields.submit.click();
  await page.getByRole('button', { name: '处理中…' }).waitFor();
  assert.equal(await fields.submit.isDisabled(), true);
  assert.deepEqual(await about.boundingBox(), aboutAt, '"关于与更新" while signing in');
  await session.shot('sign-in-while-sending');
  release();
  await page.getByRole('heading', { name: '全部账号' }).waitFor();
});
