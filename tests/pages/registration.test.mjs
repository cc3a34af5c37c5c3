// Creating a team on the sign-in page against the service stand-in: the code
// the service mails, its cool-down on the page's clock, a code that stops
// counting when the address changes, the proven address in the register
// request, and the new owner signing out and in again.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { TOKEN_KEY, seedOrganisation } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';
import { settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);
const PASSWORD = 'pages-owner-1';
const START = Date.parse('2026-03-01T09:00:00Z');

async function openRegisterTab(t, label) {
  await suite.started;
  await suite.standin.reset();
  const session = await suite.open(t, { desktop: false, label });
  const { page } = session;
  // The page's time stands still unless the test moves it; its timers still run.
  await session.clock.setFixedTime(START);
  await page.getByRole('navigation', { name: '账号入口' }).getByRole('button', { name: '创建团队' }).click();
  await page.getByRole('heading', { name: '创建团队' }).waitFor();
  const fields = {
    name: page.getByRole('textbox', { name: '姓名' }),
    team: page.getByRole('textbox', { name: '团队名称' }),
    email: page.getByRole('textbox', { name: '邮箱', exact: true }),
    code: page.getByRole('textbox', { name: '邮箱验证码' }),
    password: page.getByLabel('密码', { exact: true }),
    send: page.locator('.code-input button'),
    submit: page.getByRole('button', { name: '创建并进入' }),
  };
  return { session, page, fields };
}

async function mailedCode(address) {
  return (await suite.standin.waitForMail(address, 'registration-code')).code;
}

test('a team registers with the mailed code; the request carries the proven address; the owner signs out and in', async (t) => {
  const { session, page, fields } = await openRegisterTab(t, 'register-team');
  await fields.name.fill(' 新来的所有者 ');
  await fields.team.fill('北辰工作室');
  await fields.email.fill('  First@Example.COM ');
  await fields.password.fill(PASSWORD);
  await settlesTo(() => fields.send.textContent(), '发送验证码');
  await fields.send.click();

  const first = await mailedCode('first@example.com');
  const codeRequests = await suite.standin.received('/api/v1/auth/registration-codes');
  assert.deepEqual(
    codeRequests.map((request) => JSON.parse(request.body)),
    [{ email: 'first@example.com' }],
  );
  await page.getByText('验证码已发送至 first@example.com，10 分钟内有效。').waitFor();
  await page.getByRole('button', { name: '60 秒后重发' }).waitFor();
  await session.clock.setFixedTime(START + 1000);
  await page.getByRole('button', { name: '59 秒后重发' }).waitFor();
  assert.equal(await fields.send.isDisabled(), true);
  assert.equal(await fields.submit.isDisabled(), true, 'no code typed yet');
  await fields.code.fill(`${first}99`);
  await settlesTo(() => fields.code.inputValue(), first, 'digits only, the first six');
  await settlesTo(() => fields.submit.isDisabled(), false, 'a typed code can be sent');
  await session.shot('code-typed-counting-down');

  // Another address: the code no longer counts, and typing there drops the old code's token.
  await fields.email.fill('second@example.com');
  await settlesTo(() => fields.code.inputValue(), '');
  assert.equal(await fields.submit.isDisabled(), true);
  assert.equal(await page.getByText(/验证码已发送至/).count(), 0);
  await fields.code.fill('123456');
  await settlesTo(() => fields.code.inputValue(), '', 'a code typed for no address stays hidden');
  await fields.email.fill('  First@Example.COM ');
  await settlesTo(() => fields.code.inputValue(), '');
  assert.equal(await fields.submit.isDisabled(), true, 'the first code is gone');
  await session.shot('address-changed-code-dropped');

  // The cool-down ends; a code for the address typed now.
  await fields.email.fill(' Second@Example.com ');
  await session.clock.setFixedTime(START + 60_000);
  await page.getByRole('button', { name: '发送验证码' }).click();
  const second = await mailedCode('second@example.com');
  await page.getByRole('button', { name: '60 秒后重发' }).waitFor();
  await fields.code.fill(second);
  await fields.submit.click();
  await page.getByRole('button', { name: '当前团队：北辰工作室，切换团队' }).waitFor();
  await session.shot('new-team-workspace');

  const [register] = await suite.standin.received('/api/v1/auth/register');
  const body = JSON.parse(register.body);
  assert.equal(typeof body.registrationToken, 'string');
  assert.deepEqual(
    { ...body, registrationToken: '…' },
    {
      displayName: '新来的所有者',
      email: 'second@example.com',
      password: PASSWORD,
      organizationName: '北辰工作室',
      registrationToken: '…',
      verificationCode: second,
    },
  );

  await page.getByRole('button', { name: '打开个人菜单' }).click();
  await page.getByRole('menuitem', { name: '退出登录' }).click();
  await page.getByRole('heading', { name: '登录 Ostrelin' }).waitFor();
  await settlesTo(() => session.localStorage(TOKEN_KEY), null, 'signed out');
  await page.getByRole('textbox', { name: '邮箱' }).fill('second@example.com');
  await page.getByLabel('密码', { exact: true }).fill(PASSWORD);
  await page.getByRole('form', { name: '登录 Ostrelin' }).getByRole('button', { name: '登录' }).click();
  await page.getByRole('button', { name: '当前团队：北辰工作室，切换团队' }).waitFor();
  await session.shot('owner-signed-in-again');
});

test('refusals of the service are shown: a taken address, a wrong code', async (t) => {
  const { users } = await (async () => {
    await suite.started;
    await suite.standin.reset();
    return seedOrganisation(suite.standin, { roles: ['owner'] });
  })();
  const session = await suite.open(t, { desktop: false, label: 'register-refused' });
  const { page } = session;
  await page.getByRole('navigation', { name: '账号入口' }).getByRole('button', { name: '创建团队' }).click();
  const email = page.getByRole('textbox', { name: '邮箱', exact: true });
  await email.fill(users.owner.email.toUpperCase());
  await page.getByRole('button', { name: '发送验证码' }).click();
  await page.getByRole('alert').filter({ hasText: '该邮箱已注册，请直接登录' }).waitFor();
  await session.shot('code-refused-taken-address');
  await email.fill('new@example.com');
  await settlesTo(() => page.getByRole('alert').count(), 0, 'changing the address clears the error');

  await page.getByRole('button', { name: '发送验证码' }).click();
  const code = (await suite.standin.waitForMail('new@example.com', 'registration-code')).code;
  await page.getByRole('textbox', { name: '姓名' }).fill('新人');
  await page.getByRole('textbox', { name: '团队名称' }).fill('新团队');
  await page.getByLabel('密码', { exact: true }).fill(PASSWORD);
  await page.getByRole('textbox', { name: '邮箱验证码' }).fill(code === '000000' ? '000001' : '000000');
  await page.getByRole('button', { name: '创建并进入' }).click();
  await page.getByRole('alert').filter({ hasText: '验证码错误或已过期' }).waitFor();
  await session.shot('register-refused-wrong-code');
  assert.equal(await page.getByRole('textbox', { name: '团队名称' }).inputValue(), '新团队');
  assert.equal(await session.localStorage(TOKEN_KEY), null);
});
