// The proxies page and the exit-IP check through the real shell: the fake
// bridge hands "test_local_proxy" and "lookup_proxy_exit" to ostrelin-harness,
// which goes through real tinyproxy (Basic credentials), stunnel4 in front of
// it and microsocks. The stand-in runs with the build's demo certificate, so
// the shell's lookups through a proxy reach it at the page's lookup addresses.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { seedOrganisation, signedInAs } from '../harness/people.mjs';
import { HarnessRelay } from '../harness/relay.mjs';
import { pageSuite } from '../harness/suite.mjs';
import { Upstreams } from '../harness/upstreams.mjs';
import { settlesTo } from '../harness/wait.mjs';

const suite = pageSuite(import.meta.url, { demoService: true });
const EXIT = {
  ip: '203.0.113.20',
  country_code: 'NL',
  city: 'Amsterdam',
  timezone: 'Europe/Amsterdam',
  latitude: 52.37,
  longitude: 4.89,
  languages: 'nl-NL,nl',
};

let upstreams;
let relay;
let folder;

before(async () => {
  await suite.started;
  upstreams = await Upstreams.start();
  // The shell trusts the system roots, the upstreams' test CA (stunnel) and the demo service's CA.
  folder = mkdtempSync(path.join(tmpdir(), 'ostrelin-pages-trust-'));
  const trust = path.join(folder, 'trust.pem');
  writeFileSync(trust, readFileSync(upstreams.trust, 'utf8') + readFileSync(suite.standin.caFile, 'utf8'));
  relay = await HarnessRelay.start({
    env: {
      SSL_CERT_FILE: trust,
      OSTRELIN_TEST_CHECK_PORT: String(upstreams.checkPort),
      OSTRELIN_TEST_LOOKUP_ORIGIN: new URL(suite.lookupAddresses[0]).origin,
    },
  });
});

after(async () => {
  await relay?.stop();
  await upstreams?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const row = (page, text) => page.locator('tbody tr', { hasText: text });

test('"检测" through the shell: each upstream with its credentials is usable, a wrong password is not, and an edit resets the mark', async (t) => {
  await suite.standin.reset();
  const { organization, users } = await seedOrganisation(suite.standin);
  const organizationId = organization.id;
  const kinds = ['http', 'https', 'socks5'];
  await suite.standin.seed({
    proxies: [
      ...kinds.map((kind) => ({ organizationId, ...upstreams.proxy(kind) })),
      { organizationId, ...upstreams.proxy('http', { host: 'localhost', password: 'wrong-password' }) },
    ],
  });
  const session = await suite.open(t, { navigate: false, label: 'shell-test', storage: signedInAs(users.owner) });
  const { page, bridge } = session;
  bridge.relay(relay, 'test_local_proxy');
  await session.goto('/proxies');

  const good = kinds.map((kind) => row(page, `${upstreams.proxy(kind).host}:${upstreams[kind]}`));
  for (const proxyRow of good) {
    await proxyRow.getByRole('button', { name: '检测' }).click();
    await proxyRow.getByText('可用', { exact: true }).waitFor({ timeout: 30000 });
  }
  await page.locator('.page-summary > div', { hasText: '本机可用' }).getByText('3', { exact: true }).waitFor();
  await session.shot('shell-three-usable');

  const wrong = row(page, `localhost:${upstreams.http}`);
  await wrong.getByRole('button', { name: '检测' }).click();
  await wrong.getByText('不可用', { exact: true }).waitFor({ timeout: 30000 });
  await settlesTo(
    () => page.getByRole('alert').innerText(),
    `localhost:${upstreams.http}\n本机无法通过代理建立连接，请检查代理服务、地址、端口和认证信息`,
    'the failure names its proxy, then the fixed text',
  );
  await session.shot('shell-wrong-password');

  await wrong.getByRole('button', { name: '更多操作' }).click();
  await page.getByRole('menuitem', { name: '编辑代理' }).click();
  const dialog = page.getByRole('dialog', { name: '编辑代理' });
  await dialog.getByLabel('端口', { exact: true }).fill(String(upstreams.https));
  await dialog.getByRole('button', { name: '保存修改' }).click();
  await dialog.waitFor({ state: 'detached' });
  await row(page, `localhost:${upstreams.https}`).getByText('未检测', { exact: true }).waitFor();
  assert.equal(bridge.calls('test_local_proxy').length, 4);
  await session.shot('shell-after-edit');
});

test("a lookup through the shell and tinyproxy reaches the lookup stand-in at the page's addresses", async (t) => {
  await suite.standin.reset();
  await suite.standin.data({ exitLookup: EXIT });
  const session = await suite.open(t, { fixture: 'exit-ip', label: 'shell-lookup' });
  const { page, bridge } = session;
  bridge.relay(relay, 'lookup_proxy_exit');
  const connection = {
    mode: 'proxy',
    profile_id: 'p1',
    revision: 1,
    proxy_type: 'http',
    host: '127.0.0.1',
    port: upstreams.http,
    username: upstreams.user,
    password: upstreams.password,
  };
  await page.getByRole('textbox', { name: '连接' }).fill(JSON.stringify(connection));
  await page.getByRole('button', { name: '通过代理检测' }).click();
  await page.waitForFunction(
    () => !['', 'running'].includes(document.querySelector('[data-testid=outcome]')?.textContent ?? ''),
    undefined,
    { timeout: 60000 },
  );
  const outcome = JSON.parse(await page.getByTestId('outcome').textContent());
  assert.equal(outcome.ok?.ip, '203.0.113.20', JSON.stringify(outcome));
  assert.equal(outcome.ok.provider, new URL(suite.lookupAddresses[0]).hostname);
  assert.deepEqual(
    bridge.calls('lookup_proxy_exit').map((call) => call.args.provider),
    suite.lookupAddresses.slice(0, 1),
  );
  const [lookup] = (await suite.standin.received()).filter((request) => request.path === new URL(suite.lookupAddresses[0]).pathname);
  assert.equal(lookup.headers['user-agent'], 'Ostrelin-IP-Detection/1.0');
  await session.shot('shell-lookup-through-tinyproxy');
});
