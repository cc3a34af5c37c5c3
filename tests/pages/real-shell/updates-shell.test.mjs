// Self-update through the real shell: the page's check finds a release in the
// stand-in's catalogue, "download_desktop_update" (relayed to
// ostrelin-harness) fetches the package signed with the test's key while the
// page shows its progress, and after the confirmation the installation swaps
// the program folder and restarts into the new version.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { HarnessRelay } from '../harness/relay.mjs';
import { pageSuite } from '../harness/suite.mjs';

const suite = pageSuite(import.meta.url);
const HARNESS = process.env.OSTRELIN_HARNESS;
// The version the build gives the harness.
const VERSION = process.env.OSTRELIN_APP_VERSION;
const RELEASE = '3f2b8c1e-5a4d-4e6f-9b7a-0c1d2e3f4a5b';
const MARKER = '.ostrelin-program-folder';
const LIMIT_MS = 60_000;

let folder;
let relay;
let packageSize;

const run = (command, ...args) => execFileSync(command, args, { stdio: ['ignore', 'ignore', 'pipe'], timeout: LIMIT_MS });

/** A program folder holding a stripped copy of `program` as bin/ostrelin-harness; answers that path. */
function programFolder(root, program) {
  mkdirSync(path.join(root, 'bin'), { recursive: true });
  run('strip', '-o', path.join(root, 'bin', 'ostrelin-harness'), program);
  writeFileSync(path.join(root, MARKER), '');
  return path.join(root, 'bin', 'ostrelin-harness');
}

before(async () => {
  await suite.started;
  folder = mkdtempSync(path.join(tmpdir(), 'ostrelin-pages-update-'));
  const publicKey = path.join(folder, 'key.pub');
  const secretKey = path.join(folder, 'key.sec');
  run('minisign', '-G', '-W', '-p', publicKey, '-s', secretKey);

  // The package: a program folder with the next version, as a signed tar.gz.
  const staged = path.join(folder, 'staged');
  programFolder(staged, path.join(path.dirname(HARNESS), 'ostrelin-harness-next'));
  const archive = path.join(folder, 'package.tar.gz');
  run('tar', '-czf', archive, '-C', staged, '.');
  run('minisign', '-S', '-s', secretKey, '-m', archive, '-x', `${archive}.minisig`, '-t', 'test release');
  packageSize = statSync(archive).size;

  await suite.standin.data({
    desktopUpdatePackages: { pkg: { file: archive, chunked: false, chunkDelayMs: 60 } },
    desktopReleases: {
      'linux-x64': [
        {
          id: RELEASE,
          version: '9.0.0',
          title: '签名测试版本',
          releaseNotes: '由测试密钥签名',
          state: 'published',
          updaterSize: packageSize,
          url: `${suite.standin.origin}/api/v1/desktop-updates/packages/pkg`,
          signature: readFileSync(`${archive}.minisig`).toString('base64'),
        },
      ],
    },
  });
  const installed = programFolder(path.join(folder, 'install'), HARNESS);
  relay = await HarnessRelay.start({
    binary: installed,
    env: {
      OSTRELIN_HARNESS_SERVICE_URL: `${suite.standin.origin}/api/v1`,
      OSTRELIN_API_CA_FILE: suite.standin.caFile,
      OSTRELIN_HARNESS_UPDATE_PUBKEY: readFileSync(publicKey).toString('base64'),
    },
  });
});

after(async () => {
  await relay?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

test('a signed release is found, downloaded with progress in the page, and installed after the confirmation', async (t) => {
  const session = await suite.open(t, { navigate: false });
  const { page, bridge } = session;
  bridge.relay(relay, 'desktop_update_info', 'download_desktop_update', 'install_desktop_update', 'get_local_runtime_state');
  const progress = [];
  relay.onEvent = (event, payload) => {
    if (event === 'desktop-update-progress') progress.push(payload);
    void bridge.emit(event, payload).catch(() => undefined);
  };
  await session.goto('/');
  await page.getByRole('button', { name: '关于与更新' }).click();
  await page.getByText(`版本 ${VERSION}`).waitFor();

  await page.getByRole('button', { name: '检查更新' }).click();
  await page.getByRole('region', { name: '应用信息' }).getByText('v9.0.0 · 签名测试版本').waitFor();
  await page.getByRole('button', { name: '下载更新' }).click();
  await page
    .locator('.about-progress')
    .getByText(/ · [1-9]\d*%$/)
    .waitFor();
  await session.shot('shell-update-downloading');
  await page.getByRole('status').filter({ hasText: '更新已就绪' }).waitFor({ timeout: LIMIT_MS });
  assert.ok(progress.length > 0, 'the shell reported progress');
  assert.ok(progress.every((step) => step.total === null || step.total === packageSize));
  await session.shot('shell-update-ready');

  await page.getByRole('button', { name: '安装并重启' }).click();
  await page.getByRole('dialog', { name: '安装更新并重启' }).getByRole('button', { name: '安装并重启' }).click();
  await bridge.waitForCalls('install_desktop_update');
  await page.getByRole('button', { name: '正在安装…' }).waitFor();
  const info = await relay.call('desktop_update_info', {});
  assert.equal(info.ok?.version, '9.0.0');
  assert.deepEqual(
    bridge.calls('install_desktop_update').map((call) => call.args),
    [{ releaseId: RELEASE }],
  );
});
