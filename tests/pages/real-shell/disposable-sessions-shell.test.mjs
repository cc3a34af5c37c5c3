// Disposable sessions with the real shell: an inline tinyproxy session whose
// locale, time zone and position come from the exit check through the proxy
// (the lookup stand-in at the pages' lookup addresses), listed and stopped; a
// session whose pairing fails is gone from the next list.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { pageSuite } from '../harness/suite.mjs';
import { Upstreams } from '../harness/upstreams.mjs';
import { openRuntimePage, organisation, outcome, startShell } from './account-road.mjs';

const suite = pageSuite(import.meta.url, { demoService: true });
const EXIT = {
  ip: '203.0.113.30',
  country_code: 'JP',
  city: 'Tokyo',
  timezone: 'Asia/Tokyo',
  latitude: 35.68,
  longitude: 139.69,
  languages: 'ja-JP,ja',
};

let upstreams;
let relay;
let folder;

before(async () => {
  await suite.started;
  upstreams = await Upstreams.start();
  folder = mkdtempSync(path.join(tmpdir(), 'ostrelin-pages-sessions-'));
  const trust = path.join(folder, 'trust.pem');
  writeFileSync(trust, readFileSync(upstreams.trust, 'utf8') + readFileSync(suite.standin.caFile, 'utf8'));
  relay = await startShell({
    SSL_CERT_FILE: trust,
    OSTRELIN_TEST_CHECK_PORT: String(upstreams.checkPort),
    OSTRELIN_TEST_LOOKUP_ORIGIN: new URL(suite.lookupAddresses[0]).origin,
  });
});

after(async () => {
  await relay?.stop();
  await upstreams?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

async function session(page, button, args) {
  if (args !== undefined) await page.getByRole('textbox', { name: '会话参数' }).fill(JSON.stringify(args));
  await page.getByRole('button', { name: button, exact: true }).click();
  return outcome(page, 'session-outcome');
}

test("an inline tinyproxy session takes its locale from the proxy's exit, is listed and stopped", async (t) => {
  const { owner } = await organisation(suite.standin, { accounts: [] });
  await suite.standin.data({ exitLookup: EXIT });
  const page = await openRuntimePage(suite, t, relay, owner, 'inline-proxy-session');
  const proxy = { type: 'http', host: ' 127.0.0.1 ', port: upstreams.http, username: upstreams.user, password: upstreams.password };
  const started = await session(page.page, '启动会话', {
    proxy,
    matchProxyLocale: true,
    locale: 'zh-Hans-CN',
    headless: true,
    environmentOs: 'macos',
  });
  assert.ok(started.ok, JSON.stringify(started));
  const { sessionId } = started.ok;
  const [
    {
      args: { request },
    },
  ] = page.bridge.calls('start_ephemeral_session');
  assert.equal(request.connection.profile_id, `inline:${sessionId}`);
  assert.equal(request.connection.host, '127.0.0.1');
  assert.deepEqual(Object.keys(request.fingerprintConfig), [
    'schemaVersion',
    'browser',
    'locale',
    'timezone',
    'geolocation',
    'display',
    'graphics',
    'hardware',
    'permissions',
  ]);
  assert.deepEqual(request.fingerprintConfig.locale, { primary: 'zh-Hans-CN', languages: ['zh-Hans-CN', 'zh'] });
  assert.deepEqual(request.fingerprintConfig.timezone, { id: 'Asia/Tokyo', source: 'ip_snapshot' });
  assert.equal(request.fingerprintConfig.geolocation.ip, '203.0.113.30');
  assert.equal(request.fingerprintSeed, request.fingerprintDigest);

  const listed = await session(page.page, '列出会话');
  assert.deepEqual(
    listed.ok.items.map((item) => item.sessionId),
    [sessionId],
  );
  await page.page.getByRole('textbox', { name: '会话', exact: true }).fill(sessionId);
  assert.deepEqual(await session(page.page, '停止会话'), { ok: { sessionId, stopped: true } });
  assert.deepEqual((await session(page.page, '列出会话')).ok.items, []);
  await page.shot('inline-proxy-session-stopped');
});

test('a session whose pairing fails is stopped: the next list does not show it', async (t) => {
  const { owner } = await organisation(suite.standin, { accounts: [] });
  const page = await openRuntimePage(suite, t, relay, owner, 'pairing-fails');
  page.bridge.answer('wait_automation_session', {
    reject: { code: 'AUTOMATION_PAIRING_FAILED', message: 'automation extension did not pair with this browser session' },
  });
  const failed = await session(page.page, '启动会话', { headless: true });
  assert.deepEqual(failed, { error: 'automation extension did not pair with this browser session' });
  assert.equal(page.bridge.calls('stop_ephemeral_session').length, 1);
  assert.deepEqual((await session(page.page, '列出会话')).ok.items, []);
  await page.shot('pairing-fails-nothing-listed');
});
