// Shared pieces of the real-shell tests of account browsers and disposable
// sessions: the harness under Xvfb with Debian's Chromium, the test extension
// and the native host; the fixture page "#account-runtime" with every browser
// command relayed to it and the path plug-in answered from its folders.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { seedOrganisation, signedInAs } from '../harness/people.mjs';
import { HarnessRelay } from '../harness/relay.mjs';
import { eventually } from '../harness/wait.mjs';

const REPO = fileURLToPath(new URL('../../../', import.meta.url));
export const CHROMIUM = path.join(REPO, 'tests/browser-wrapper/chromium');
const EXTENSION = path.join(REPO, 'automation-extension');
const WITH_XVFB = path.join(REPO, 'tests/xvfb/with-xvfb');

/** The organisation's platform catalogue in these tests. */
export const CATALOG = [
  { name: 'Instagram', icon: '', url: 'https://www.instagram.com/', recommended: true, aliases: [] },
  { name: 'TikTok', icon: '', url: 'https://www.tiktok.com/', recommended: true, aliases: [] },
];

export const BROWSER_COMMANDS = [
  'get_local_runtime_state',
  'restore_account_user_data',
  'configure_media_session',
  'prepare_browser_extensions',
  'prepare_automation_session',
  'start_account',
  'wait_automation_session',
  'stop_account',
  'clear_media_session',
  'commit_account_user_data',
  'renew_account_lease',
  'account_has_pending_user_data',
  'test_local_proxy',
  'lookup_proxy_exit',
  'start_ephemeral_session',
  'list_ephemeral_sessions',
  'stop_ephemeral_session',
];

/**
 * The harness with a display, the browser, the extension and the native host
 * beside it; `env` added. Its temporary folder is a short one of its own: a
 * browser whose TMPDIR is long (the runner's folder nests the harness's home)
 * never pairs with the automation extension. `home`: the home of a shell that
 * was killed, whose data folder the new one takes over.
 */
export async function startShell(env = {}, { home } = {}) {
  const harness = process.env.OSTRELIN_HARNESS;
  const temporary = mkdtempSync('/tmp/ostrelin-shell-');
  const relay = await HarnessRelay.start({
    home,
    wrapper: [WITH_XVFB],
    env: {
      OSTRELIN_BROWSER_PATH: CHROMIUM,
      OSTRELIN_AUTOMATION_EXTENSION_PATH: EXTENSION,
      OSTRELIN_AUTOMATION_NATIVE_HOST_PATH: path.join(path.dirname(harness ?? ''), 'ostrelin-automation-native-host'),
      OSTRELIN_API_CA_FILE: path.join(process.env.OSTRELIN_DEMO_CERT_DIR ?? '', 'ca.pem'),
      TMPDIR: temporary,
      ...env,
    },
  }).catch((error) => {
    rmSync(temporary, { recursive: true, force: true });
    throw error;
  });
  const stop = relay.stop.bind(relay);
  relay.stop = async () => {
    await stop();
    rmSync(temporary, { recursive: true, force: true });
  };
  return relay;
}

/** The harness's data and download folders, as the window layer would resolve them. */
export function shellFolders(relay) {
  return { appData: path.join(relay.home, 'data', 'com.ostrelin.desktop'), download: path.join(relay.home, 'Downloads') };
}

/**
 * An organisation with the given accounts (each over a direct TikTok account)
 * and proxies; resolves with its owner (who signs the page in) and the
 * accounts as the service lists them.
 */
export async function organisation(standin, { accounts = [{}], proxies = [] } = {}) {
  await standin.reset();
  // The shell's archive transfers go to the stand-in's plain port.
  await standin.data({ storageBase: standin.plainOrigin });
  const { organization, users } = await seedOrganisation(standin);
  const organizationId = organization.id;
  await standin.seed({
    proxies: proxies.map((proxy) => ({ organizationId, ...proxy })),
    accounts: accounts.map((fields) => ({ organizationId, id: randomUUID(), displayName: '店铺', platform: 'TikTok', ...fields })),
  });
  await standin.data({ platformCatalog: { [organizationId]: CATALOG } });
  const owner = users.owner;
  const listed = await (await standin.service('GET', '/api/v1/accounts', { token: owner.token })).json();
  return { organization, owner, accounts: listed.items };
}

/** The account as the service shows it to `user`. */
export async function accountRecord(standin, user, accountId) {
  return (await standin.service('GET', `/api/v1/accounts/${accountId}`, { token: user.token })).json();
}

/** The fixture page signed in as `user` (more local storage in `storage`), with the browser commands relayed to `relay`. */
export async function openRuntimePage(suite, t, relay, user, label, storage = {}) {
  const session = await suite.open(t, { fixture: 'account-runtime', label, storage: { ...signedInAs(user), ...storage } });
  session.bridge.answerPaths(shellFolders(relay)).relay(relay, ...BROWSER_COMMANDS);
  return session;
}

/** Types the account and the options, presses "启动" or "停止", and resolves with the outcome. */
export async function runAccount(page, button, account, options = {}) {
  await page.getByRole('textbox', { name: '账号' }).fill(JSON.stringify(account));
  await page.getByRole('textbox', { name: '选项' }).fill(JSON.stringify(options));
  await page.getByRole('button', { name: button, exact: true }).click();
  return outcome(page, 'outcome');
}

/** Waits for the output `testId` to hold a finished outcome; resolves with it. */
export async function outcome(page, testId, timeout = 90000) {
  await page.waitForFunction((id) => !['', 'running'].includes(document.querySelector(`[data-testid=${id}]`)?.textContent ?? ''), testId, {
    timeout,
  });
  const value = JSON.parse(await page.getByTestId(testId).textContent());
  await page.evaluate((id) => {
    document.querySelector(`[data-testid=${id}]`).textContent = '';
  }, testId);
  return value;
}

/** Ends with SIGKILL every process that runs with this profile folder (a browser a killed shell left). */
export function endBrowsersWith(profile) {
  try {
    execFileSync('pkill', ['-KILL', '-f', `user-data-dir=${profile}`]);
  } catch {
    // none ran
  }
}

/** Whether a browser process runs with this profile folder. */
export function browserRunsWith(profile) {
  try {
    return (
      execFileSync('pgrep', ['-f', `user-data-dir=${profile}`])
        .toString()
        .trim() !== ''
    );
  } catch {
    return false;
  }
}

const SIGKILL_BIT = 1n << 8n; // in the pending masks of /proc/PID/status
const PF_EXITING = 0x4; // in the flags of /proc/PID/stat

/**
 * Whether process `pid` is ending: sent SIGKILL (pending in its status) or
 * exiting already. It runs no more of its own code, so it writes nothing
 * more; a process gone meanwhile counts as ending.
 */
function ending(pid) {
  try {
    const status = readFileSync(`/proc/${pid}/status`, 'utf8');
    const killPending = [...status.matchAll(/^(?:SigPnd|ShdPnd):\s*([0-9a-f]+)$/gm)].some(
      ([, mask]) => (BigInt(`0x${mask}`) & SIGKILL_BIT) !== 0n,
    );
    const flags = Number(readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ').at(-1).split(' ')[6]);
    return killPending || (flags & PF_EXITING) !== 0;
  } catch {
    return true;
  }
}

/**
 * The processes that run with this profile folder: each one's ps line (pid,
 * parent, group, state, command) and whether it is ending.
 */
function processesWith(profile) {
  const table = execFileSync('ps', ['-ww', '-eo', 'pid=,ppid=,pgid=,stat=,args=']).toString();
  return table
    .split('\n')
    .filter((line) => line.includes(`user-data-dir=${profile}`))
    .map((line) => line.trim())
    .map((line) => ({ line, ending: ending(Number(line.split(/\s+/)[0])) }));
}

/**
 * Checks that nothing can write `profile` any more: every process still on it
 * is ending, and all of them end. A killed helper of a browser runs niced and
 * may take seconds to exit on a busy machine. Failures name the processes by
 * their ps lines.
 */
export async function profileLeftAlone(profile, { timeoutMs = 60000 } = {}) {
  const lines = (processes) => processes.map((p) => `${p.line}${p.ending ? ' (ending)' : ''}`).join('\n');
  const running = processesWith(profile);
  assert.deepEqual(
    running.filter((p) => !p.ending),
    [],
    `processes that can still write the profile:\n${lines(running)}`,
  );
  let last = running;
  const gone = () => {
    last = processesWith(profile);
    return last.length === 0;
  };
  try {
    await eventually(gone, { what: 'the end of the processes on the profile', timeoutMs });
  } catch (error) {
    throw new Error(`${error.message}; still running:\n${lines(last)}`, { cause: error });
  }
}

/** The stand-in's requests as "METHOD path" lines. */
export async function serviceLines(standin) {
  return (await standin.received()).map((request) => `${request.method} ${request.path}`);
}

/** The relayed command names in order, without the keeper's polls and renewals. */
export function commandNames(bridge) {
  return bridge.invocations
    .map((call) => call.name)
    .filter((name) => BROWSER_COMMANDS.includes(name) && name !== 'get_local_runtime_state' && name !== 'renew_account_lease');
}
