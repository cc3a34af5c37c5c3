// The extensions an account start hands to the real shell: the enabled
// packages the service lists go unchanged to "prepare_browser_extensions"
// (relayed to ostrelin-harness), which downloads the stand-in's real package
// over loopback HTTP and unpacks it; a service without extension support (503) gives none.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { seedOrganisation, signedInAs } from '../harness/people.mjs';
import { HarnessRelay } from '../harness/relay.mjs';
import { pageSuite } from '../harness/suite.mjs';
import { storedZip } from '../harness/zip.mjs';

const suite = pageSuite(import.meta.url);
const LIST = '/api/v1/browser-extensions';

let relay;
let users;

before(async () => {
  await suite.started;
  relay = await HarnessRelay.start();
});

after(async () => {
  await relay?.stop();
});

async function upload(name, enabled) {
  const form = new FormData();
  const manifest = { manifest_version: 3, name, version: '1.0.0' };
  form.append('file', new Blob([storedZip({ 'manifest.json': JSON.stringify(manifest) })]), `${name}.zip`);
  const response = await fetch(`${suite.standin.plainOrigin}${LIST}`, {
    method: 'POST',
    headers: { authorization: `Bearer ${users.owner.token}` },
    body: form,
  });
  assert.equal(response.status, 201);
  const record = await response.json();
  if (!enabled) {
    const off = await suite.standin.service('PATCH', `${LIST}/${record.id}`, { token: users.owner.token, body: { enabled: false } });
    assert.equal(off.status, 200);
  }
  return record;
}

test('the enabled package is downloaded and unpacked by the shell; with the list answering 503 none is prepared', async (t) => {
  await suite.standin.reset();
  ({ users } = await seedOrganisation(suite.standin));
  // The shell downloads packages with the public roots only (they live on a
  // public download host), so the test serves them over plain loopback HTTP.
  await suite.standin.data({ browserExtensionOrigin: suite.standin.plainOrigin });
  const enabled = await upload('启用插件', true);
  await upload('停用插件', false);

  const session = await suite.open(t, { fixture: 'enabled-extensions', storage: signedInAs(users.owner) });
  const { page, bridge } = session;
  bridge.relay(relay, 'prepare_browser_extensions');
  const outcome = page.getByTestId('outcome');
  const prepare = async () => {
    const asked = bridge.calls('prepare_browser_extensions').length;
    await page.getByRole('button', { name: '准备插件' }).click();
    // The outcome of the call before stays shown until the page has asked again.
    await bridge.waitForCalls('prepare_browser_extensions', asked + 1);
    await outcome.filter({ hasNotText: 'running' }).and(page.locator(':not(:empty)')).waitFor();
    return JSON.parse(await outcome.innerText());
  };

  const prepared = await prepare();
  const folders = prepared.ok;
  assert.ok(folders, JSON.stringify(prepared));
  assert.deepEqual(bridge.calls('prepare_browser_extensions')[0].args, { extensions: [enabled] });
  assert.equal(folders.length, 1);
  assert.equal(path.basename(folders[0]), enabled.sha256);
  assert.equal(JSON.parse(readFileSync(path.join(folders[0], 'manifest.json'), 'utf8')).name, '启用插件');
  await session.shot('prepared-enabled-extension');

  await suite.standin.data({ browserExtensionsOff: true });
  assert.deepEqual(await prepare(), { ok: [] });
  assert.deepEqual(bridge.calls('prepare_browser_extensions')[1].args, { extensions: [] });
  assert.ok(existsSync(folders[0]));
});
