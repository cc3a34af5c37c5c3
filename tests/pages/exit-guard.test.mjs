// The exit guard of the desktop window: every "desktop-exit-requested" runs
// the leave check once at a time; a refusal is shown in the page's dialog, a
// passing check ends the program.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { pageSuite } from './harness/suite.mjs';

const suite = pageSuite(import.meta.url);
const EXIT_REQUESTED = 'desktop-exit-requested';

test('two quick exit requests make one leave check; its refusal is shown until acknowledged; a later request finishes', async (t) => {
  const session = await suite.open(t, {
    answers: { check_desktop_can_leave: [{ hold: true }, { value: null }], finish_desktop_exit: { value: null } },
  });
  const { page, bridge } = session;
  await bridge.waitForListener(EXIT_REQUESTED);

  await bridge.emit(EXIT_REQUESTED);
  await bridge.emit(EXIT_REQUESTED);
  const check = await bridge.held('check_desktop_can_leave');
  assert.equal(bridge.calls('check_desktop_can_leave').length, 1);

  check.release({ reject: { code: 'BROWSER_RUNNING', message: '有账号浏览器正在运行，请先关闭后再退出。' } });
  const dialog = page.getByRole('alertdialog', { name: '暂时无法离开' });
  await dialog.waitFor();
  assert.match(await dialog.textContent(), /有账号浏览器正在运行，请先关闭后再退出。/);
  await session.shot('exit-refused-dialog');
  await dialog.getByRole('button', { name: '知道了' }).click();
  await dialog.waitFor({ state: 'detached' });
  assert.equal(bridge.calls('finish_desktop_exit').length, 0);

  // The browser was stopped meanwhile: the next request asks again and finishes the exit.
  await bridge.emit(EXIT_REQUESTED);
  await bridge.waitForCalls('finish_desktop_exit');
  assert.equal(bridge.calls('check_desktop_can_leave').length, 2);
});

test('a passing leave check ends the program', async (t) => {
  const session = await suite.open(t, {
    answers: { check_desktop_can_leave: { value: null }, finish_desktop_exit: { value: null } },
  });
  const { bridge } = session;
  await bridge.waitForListener(EXIT_REQUESTED);
  await bridge.emit(EXIT_REQUESTED);
  await bridge.waitForCalls('finish_desktop_exit');
  const order = bridge.invocations
    .map((call) => call.name)
    .filter((name) => name === 'check_desktop_can_leave' || name === 'finish_desktop_exit');
  assert.deepEqual(order, ['check_desktop_can_leave', 'finish_desktop_exit']);
  await session.shot('exit-allowed-sign-in-page');
});
