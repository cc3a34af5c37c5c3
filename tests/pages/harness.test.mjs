// The harness's own roads: what the fake bridge puts on the page (and that a
// plain browser gets none of it), the index fallback of the static server,
// requests for the service origin and the lookup addresses reaching this
// file's stand-in, a test file whose start-up fails ending at once, a failed
// test telling what its page waited on, and a command for a helper that is
// ending failing its wait, not the test file.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { ChildLines } from './harness/child-lines.mjs';
import { trackGroup } from './harness/processes.mjs';
import { pageSuite } from './harness/suite.mjs';

const suite = pageSuite(import.meta.url);

const bridgeObjects = (page) =>
  page.evaluate(() => ({
    internals: typeof window.__OSTRELIN_INTERNALS__,
    events: typeof window.__OSTRELIN_EVENT_PLUGIN_INTERNALS__,
    flag: window.isOstrelin ?? null,
    label: window.__OSTRELIN_INTERNALS__?.metadata.currentWindow.label ?? null,
    frozen: window.__OSTRELIN_INTERNALS__ ? Object.isFrozen(window.__OSTRELIN_INTERNALS__) : null,
    inFrame: (() => {
      const frame = document.createElement('iframe');
      document.body.append(frame);
      const seen = typeof frame.contentWindow.__OSTRELIN_INTERNALS__;
      frame.remove();
      return seen;
    })(),
  }));

const KINDS = [
  { desktop: true, expected: { internals: 'object', events: 'object', flag: true, label: 'main', frozen: true, inFrame: 'undefined' } },
  {
    desktop: false,
    expected: { internals: 'undefined', events: 'undefined', flag: null, label: null, frozen: null, inFrame: 'undefined' },
  },
];

for (const { desktop, expected } of KINDS) {
  test(`${desktop ? 'the desktop window gets the bridge in its top frame only' : 'a plain browser gets no bridge'}`, async (t) => {
    const session = await suite.open(t, { desktop });
    await session.page.getByRole('heading', { name: '登录 Ostrelin' }).waitFor();
    assert.deepEqual(await bridgeObjects(session.page), expected);
    await session.shot(desktop ? 'desktop-sign-in-page' : 'browser-sign-in-page');
  });
}

test('every address that names no file gives the front end', async (t) => {
  const session = await suite.open(t, { desktop: false, label: 'browser-deep-addresses', navigate: false });
  for (const route of ['/accounts/x/automation?group=g', '/audit/', '/assets/missing.js']) {
    await session.goto(route);
    await session.page.getByRole('heading', { name: '登录 Ostrelin' }).waitFor();
  }
  await session.shot('browser-deep-address-sign-in-page');
});

test('requests for the service origin reach the test stand-in, which logs them', async (t) => {
  const session = await suite.open(t, { desktop: false, label: 'browser-service-origin', navigate: false });
  await suite.standin.queue('GET', '/api/v1/ping', { json: { answeredBy: 'stand-in' } });
  const response = await session.page.goto(`https://${suite.settings.serviceHost}/api/v1/ping?x=1`);
  assert.deepEqual(await response.json(), { answeredBy: 'stand-in' });
  const received = await suite.standin.received('/api/v1/ping');
  assert.deepEqual(
    received.map((r) => [r.method, r.query]),
    [['GET', 'x=1']],
  );
  await session.shot('browser-service-origin-answer');
});

test('requests for the exit-IP lookup addresses reach the test stand-in with their paths', async (t) => {
  const session = await suite.open(t, { desktop: false, label: 'browser-lookup-addresses', navigate: false });
  await suite.standin.reset();
  for (const address of suite.settings.lookupAddresses) await session.page.goto(address);
  const received = (await suite.standin.received()).filter((r) => r.path !== '/favicon.ico');
  assert.deepEqual(
    received.map((r) => r.path),
    suite.settings.lookupAddresses.map((address) => new URL(address).pathname),
  );
  await session.shot('browser-lookup-address-answer');
});

/** Runs a fixture file through run.mjs; resolves with its exit code and output. */
async function runFixture(name, env = {}) {
  const runner = fileURLToPath(new URL('./run.mjs', import.meta.url));
  const fixture = fileURLToPath(new URL(`./harness/${name}`, import.meta.url));
  // Without this runner's mark of a test child, the inner run reports as a run of its own.
  const { NODE_TEST_CONTEXT: _child, ...outer } = process.env;
  const run = spawn(process.execPath, [runner, '--time-limit', '60', fixture], {
    detached: true,
    env: { ...outer, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  trackGroup(run.pid);
  let output = '';
  for (const stream of [run.stdout, run.stderr]) stream.on('data', (chunk) => (output += chunk));
  const code = await new Promise((resolve) => run.once('exit', resolve));
  return { code, output };
}

test('a test file whose start-up fails ends at once, not at its time limit, with the helper it started', async () => {
  const { code, output } = await runFixture('start-failure.fixture.mjs');
  assert.notEqual(code, 0);
  assert.match(output, /no answer within 200 ms/);
  assert.doesNotMatch(output, /exceeded its 60 s time limit/);
});

test("a failed test tells what its page waited on and was told, with the page's picture; a passed one tells nothing", async () => {
  const out = mkdtempSync(path.join(tmpdir(), 'failing-page-'));
  try {
    const { code, output } = await runFixture('failing-page.fixture.mjs', { OSTRELIN_PAGES_OUT: out });
    assert.notEqual(code, 0);
    const report = output.match(/page "stuck" when its test failed:\n((?: {2}.*\n)+)/);
    assert.ok(report, output);
    assert.match(report[1], /answered 500/);
    assert.match(report[1], /console error: the read failed/);
    assert.match(report[1], /still unanswered after [\d.]+ s: GET http:\/\/127\.0\.0\.1:\d+\/held-forever\n/);
    assert.doesNotMatch(output, /secret|page "calm"/);
    const pictures = readdirSync(path.join(out, 'failing-page.fixture.mjs')).sort();
    assert.deepEqual(pictures, ['calm-at-end.png', 'stuck-at-failure.png']);
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
});

// A page still asking its shell while the test stops or kills it: the
// commands queued behind the end are not written into the ended pipe (whose
// error nobody would catch), and their answers fail with the end.
test('a command for a helper that is stopping or has died fails its wait, not the test file', async () => {
  for (const end of ['stop', 'kill']) {
    const child = new ChildLines('sh', ['-c', 'read line; echo "{}"; exec sleep 30']);
    child.write('first');
    assert.deepEqual(await child.next(30000), {});
    const exited = new Promise((resolve) => child.child.once('exit', resolve));
    const stopping = end === 'stop' ? child.stop(2000) : process.kill(child.child.pid, 'SIGKILL');
    child.write('queued behind the end');
    await assert.rejects(child.next(30000), /ended/, end);
    await Promise.all([stopping, exited]);
    child.write('after the end');
    await assert.rejects(child.next(30000), /ended/, end);
    await child.stop(0);
  }
});
