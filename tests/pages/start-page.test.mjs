// The start page in the desktop window (fake bridge) and in a plain browser,
// and the harness's own roads: scripted, held and recorded invocations, an
// emitted event, the index fallback and the service origin reaching the
// test's stand-in.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { pageSuite } from './harness/suite.mjs';

const suite = pageSuite(import.meta.url);

test('the desktop start page answers an exit request: check, then finish', async (t) => {
  const session = await suite.open(t, {
    label: 'desktop-start',
    answers: { check_desktop_can_leave: { value: null }, finish_desktop_exit: { value: null } },
  });
  const { page, bridge } = session;
  await page.getByText('桌面客户端').waitFor();
  assert.deepEqual(await page.evaluate(() => [window.isOstrelin, window.__OSTRELIN_INTERNALS__.metadata.currentWindow.label]),
    [true, 'main']);
  await bridge.waitForListener('desktop-exit-requested');
  await session.shot('desktop-start-page');

  await bridge.emit('desktop-exit-requested');
  await bridge.waitForCalls('finish_desktop_exit');
  assert.deepEqual(bridge.invocations.map((call) => call.name),
    ['plugin:event|listen', 'check_desktop_can_leave', 'finish_desktop_exit']);
  assert.deepEqual(bridge.calls('plugin:event|listen')[0].args,
    { event: 'desktop-exit-requested', target: { kind: 'Any' }, handler: bridge.listeners('desktop-exit-requested')[0].handler });
});

test('an exit request while the leave check is held starts no second check; a refusal is reported', async (t) => {
  const session = await suite.open(t, {
    label: 'desktop-held-check',
    answers: { check_desktop_can_leave: { hold: true } },
  });
  const { page, bridge } = session;
  await bridge.waitForListener('desktop-exit-requested');

  await bridge.emit('desktop-exit-requested');
  const check = await bridge.held('check_desktop_can_leave');
  await bridge.emit('desktop-exit-requested');
  assert.equal(bridge.calls('check_desktop_can_leave').length, 1);

  const dialogShown = page.waitForEvent('dialog');
  check.release({ reject: { code: 'TASK_RUNNING', message: '账号浏览器仍在运行' } });
  const dialog = await dialogShown;
  assert.equal(dialog.message(), '暂时无法离开\n账号浏览器仍在运行');
  await dialog.accept();
  await session.shot('desktop-after-refused-exit');
  assert.equal(bridge.calls('finish_desktop_exit').length, 0);
});

test('a plain browser gets no bridge and no desktop flag', async (t) => {
  const session = await suite.open(t, { desktop: false, label: 'browser-start' });
  await session.page.getByText('网页版').waitFor();
  assert.deepEqual(await session.page.evaluate(() => [
    typeof window.__OSTRELIN_INTERNALS__, typeof window.__OSTRELIN_EVENT_PLUGIN_INTERNALS__, typeof window.isOstrelin]),
  ['undefined', 'undefined', 'undefined']);
  await session.shot('browser-start-page');
});

test('every address that names no file gives the front end', async (t) => {
  const session = await suite.open(t, { desktop: false, label: 'browser-deep-addresses', navigate: false });
  for (const route of ['/accounts/x/automation?group=g', '/audit/', '/assets/missing.js']) {
    await session.goto(route);
    await session.page.getByText('网页版').waitFor();
    assert.equal(await session.route(), route);
  }
  await session.shot('browser-deep-address-start-page');
});

test('requests for the service origin reach the test stand-in, which logs them', async (t) => {
  const session = await suite.open(t, { desktop: false, label: 'browser-service-origin', navigate: false });
  await suite.standin.queue('GET', '/api/v1/ping', { json: { answeredBy: 'stand-in' } });
  const response = await session.page.goto(`https://${suite.settings.serviceHost}/api/v1/ping?x=1`);
  assert.deepEqual(await response.json(), { answeredBy: 'stand-in' });
  const received = await suite.standin.received('/api/v1/ping');
  assert.deepEqual(received.map((r) => [r.method, r.query]), [['GET', 'x=1']]);
  await session.shot('browser-service-origin-answer');
});
