// Work interrupted half-way: the service signs the user out (a 401 from the
// 15 s totals refresh) while a guard's question is open. The question cannot
// be answered any more, so it must not hold the exit, the sign-out or the
// next sign-in.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { seedOrganisation, signedInAs } from './harness/people.mjs';
import { pageSuite } from './harness/suite.mjs';

const suite = pageSuite(import.meta.url);
const EXIT_REQUESTED = 'desktop-exit-requested';
const TOTALS_PERIOD_MS = 15_000;

async function ownerOfNewOrganisation() {
  await suite.standin.reset();
  return (await seedOrganisation(suite.standin, { roles: ['owner'] })).users.owner;
}

// A new script with a name typed in: the page holds unsaved changes.
async function openDirtyEditor(t, owner) {
  const session = await suite.open(t, {
    route: '/automation/scripts/new',
    storage: signedInAs(owner),
    clock: true,
    answers: { check_desktop_can_leave: { value: null }, finish_desktop_exit: { value: null } },
  });
  await session.page.getByLabel('脚本名称').fill('未保存的脚本');
  return session;
}

// The token stops being valid at the service; the next totals refresh meets a 401.
async function signedOutByService(session, owner) {
  await suite.standin.service('POST', '/api/v1/auth/logout', { token: owner.token });
  await session.clock.runFor(TOTALS_PERIOD_MS);
  await session.page.getByRole('heading', { name: '登录 Ostrelin' }).waitFor();
}

async function signInAgain(page, owner) {
  await page.getByRole('textbox', { name: '邮箱' }).fill(owner.email);
  await page.getByLabel('密码', { exact: true }).fill(owner.password);
  await page.locator('button[type=submit]').click();
  await page.getByRole('button', { name: '打开个人菜单' }).waitFor();
}

test('a 401 while the exit asks about unsaved changes lets the exit go ahead', async (t) => {
  const owner = await ownerOfNewOrganisation();
  const session = await openDirtyEditor(t, owner);
  const { page, bridge } = session;
  await bridge.waitForListener(EXIT_REQUESTED);
  await bridge.emit(EXIT_REQUESTED);
  const question = page.getByRole('alertdialog', { name: '离开当前页面' });
  await question.getByText('当前页面有未保存的修改，继续将丢失这些修改。').waitFor();
  await session.shot('exit-asks-about-unsaved-changes');

  await signedOutByService(session, owner);
  await bridge.waitForCalls('finish_desktop_exit');
  assert.equal(await question.count(), 0);
  await session.shot('signed-out-exit-finished');
});

test('a 401 while a page move asks about unsaved changes: signing in again, the exit guard still answers', async (t) => {
  const owner = await ownerOfNewOrganisation();
  const session = await openDirtyEditor(t, owner);
  const { page, bridge } = session;
  await page.getByRole('link', { name: /代理管理/ }).click();
  const question = page.getByRole('alertdialog', { name: '离开当前页面' });
  await question.getByText('当前页面有未保存的修改，离开后将丢失。').waitFor();
  await session.shot('page-move-asks-about-unsaved-changes');

  await signedOutByService(session, owner);
  await signInAgain(page, owner);
  // The blocked move never happened; the editor is back, clean, with no question open.
  assert.equal(await page.getByLabel('脚本名称').inputValue(), '');
  assert.equal(await question.count(), 0);
  await bridge.waitForListener(EXIT_REQUESTED);
  await bridge.emit(EXIT_REQUESTED);
  await bridge.waitForCalls('finish_desktop_exit');
  await session.shot('signed-in-again-exit-finished');
});
