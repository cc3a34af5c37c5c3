// The lease keeper with the real shell: a lease the service lets lapse, and a
// service that goes away for longer than the shell's lease deadline. The
// fixture page's keeper and stop flow run against ostrelin-harness (its lease
// deadline shortened to 20 s) and the stand-in's lease rules.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { pageSuite } from '../harness/suite.mjs';
import { eventually } from '../harness/wait.mjs';
import {
  accountRecord,
  browserRunsWith,
  CATALOG,
  endBrowsersWith,
  openRuntimePage,
  organisation,
  profileLeftAlone,
  runAccount,
  shellFolders,
  startShell,
} from './account-road.mjs';

const suite = pageSuite(import.meta.url, { demoService: true });
const SHELL_LEASE_MS = 20000;

let relay;

before(async () => {
  relay = await startShell({ OSTRELIN_TEST_LEASE_MS: String(SHELL_LEASE_MS), OSTRELIN_TEST_TICK_MS: '200' });
});

after(async () => {
  await relay?.stop();
});

const storedLeases = async (page) => JSON.parse(await page.getByTestId('leases').textContent());
const linesAfter = async (count) => (await suite.standin.received()).slice(count).map((request) => `${request.method} ${request.path}`);

test('a lease the service lets lapse: the next heartbeat is refused, the browser is stopped under its lease and the record goes', async (t) => {
  const {
    owner,
    accounts: [account],
  } = await organisation(suite.standin);
  await suite.standin.data({ leaseLengthMs: 6000 });
  const session = await openRuntimePage(suite, t, relay, owner, 'lapsed-lease');
  const { page, bridge } = session;
  const profile = path.join(shellFolders(relay).appData, 'accounts', account.id, 'user-data');

  assert.deepEqual(await runAccount(page, '启动', account), { ok: { account, options: {} } });
  const lease = (await storedLeases(page))[account.id];
  // The lost lease: its browser stopped with the lease's binding, before any commit.
  const lost = await bridge.waitForCalls('stop_account', 1, 40000);
  assert.equal(lost[0].args.lease.leaseId, lease.leaseId);
  assert.equal(bridge.calls('commit_account_user_data').length, 0);
  await eventually(() => (browserRunsWith(profile) ? null : true), { what: 'the end of Chromium', timeoutMs: 20000 });
  const refused = (await suite.standin.received(`/api/v1/accounts/${account.id}/leases/${lease.leaseId}/heartbeat`)).at(-1);
  assert.equal(refused.answer.status, 409);
  await session.shot('lapsed-lease-browser-stopped');
  // The keeper then settles the stopped browser: this device still holds the
  // recovering lease, so its data is committed and the lease given back.
  await page.waitForFunction(() => document.querySelector('[data-testid=leases]')?.textContent === '{}', undefined, { timeout: 40000 });
  await eventually(async () => (await accountRecord(suite.standin, owner, account.id)).state === 'available', {
    what: 'the account to be free',
    timeoutMs: 40000,
  });
  const [release] = (await suite.standin.received(`/api/v1/accounts/${account.id}/leases/${lease.leaseId}`)).filter(
    (r) => r.method === 'DELETE',
  );
  assert.equal(JSON.parse(release.body).reason, 'stopped');
});

test("a recovering account held by another device is freed by a manager's recover", async (t) => {
  const {
    owner,
    accounts: [account],
  } = await organisation(suite.standin);
  await suite.standin.data({ leaseLengthMs: 1 });
  await suite.standin.service('POST', `/api/v1/accounts/${account.id}/leases`, {
    token: owner.token,
    body: { deviceId: 'another-device', requestId: 'r1' },
  });
  await suite.standin.service('POST', `/api/v1/accounts/${account.id}/leases/resume`, {
    token: owner.token,
    body: { deviceId: 'another-device' },
  });
  assert.equal((await accountRecord(suite.standin, owner, account.id)).state, 'recovering');
  const session = await openRuntimePage(suite, t, relay, owner, 'recover');
  const { page } = session;
  await page.getByRole('textbox', { name: '账号' }).fill(JSON.stringify(account));
  await page.getByRole('button', { name: '解除待恢复' }).click();
  await page.waitForFunction(() => document.querySelector('[data-testid=outcome]')?.textContent?.startsWith('{"ok"'));
  assert.equal((await accountRecord(suite.standin, owner, account.id)).state, 'available');
  await session.shot('recovered-account');
});

test('with the service gone past the lease, the shell ends the browser and the record stays; back online the recovering lease is committed and released', async (t) => {
  const {
    owner,
    accounts: [account],
  } = await organisation(suite.standin);
  await suite.standin.data({ leaseLengthMs: 25000 });
  const session = await openRuntimePage(suite, t, relay, owner, 'offline');
  const { page, bridge } = session;
  const profile = path.join(shellFolders(relay).appData, 'accounts', account.id, 'user-data');

  assert.deepEqual(await runAccount(page, '启动', account), { ok: { account, options: {} } });
  await suite.standin.data({ offline: true });
  t.after(() => suite.standin.data({ offline: false }));
  await eventually(() => (browserRunsWith(profile) ? null : true), {
    what: 'the shell to end Chromium',
    timeoutMs: SHELL_LEASE_MS + 20000,
  });
  const lease = (await storedLeases(page))[account.id];
  assert.ok(lease, 'the record stays while the service is away');
  assert.equal(bridge.calls('commit_account_user_data').length, 0);
  await session.shot('offline-browser-ended-record-kept');

  // Back once the service counts the lease as lapsed.
  await eventually(() => Date.now() > Date.parse(lease.expiresAt) + 1000, { what: 'the lease to lapse', timeoutMs: 40000 });
  const seen = (await suite.standin.received()).length;
  await suite.standin.data({ offline: false });
  await page.waitForFunction(() => document.querySelector('[data-testid=leases]')?.textContent === '{}', undefined, { timeout: 40000 });
  const lines = await linesAfter(seen);
  const leases = `/api/v1/accounts/${account.id}/leases`;
  assert.deepEqual(
    lines.filter((line) => line.includes('/leases')),
    [`POST ${leases}/resume`, `DELETE ${leases}/${lease.leaseId}`],
  );
  assert.equal(bridge.calls('commit_account_user_data').length, 1);
  const after = await accountRecord(suite.standin, owner, account.id);
  assert.equal(after.state, 'available');
  assert.equal(after.currentUserDataRevision, 1);
  await session.shot('back-online-committed-and-released');
});

/**
 * A loopback start page that sets the cookie "killed_run_walk" to `value`
 * (changed by the test); `served` lists each request as the value it set and
 * the Cookie header the browser sent.
 */
async function cookiePage() {
  const page = { value: 'K4', served: [] };
  const site = createServer((request, response) => {
    page.served.push({ set: page.value, cookie: request.headers.cookie ?? '' });
    response.writeHead(200, {
      'content-type': 'text/html; charset=utf-8',
      'set-cookie': `killed_run_walk=${page.value}; Max-Age=86400`,
    });
    response.end('<!doctype html><title>visit</title>');
  });
  await new Promise((resolve) => site.listen(0, '127.0.0.1', resolve));
  page.url = `http://127.0.0.1:${site.address().port}/`;
  // The browser a test leaves may keep its connections open: they are closed
  // with the server.
  page.close = () =>
    new Promise((resolve) => {
      site.closeAllConnections();
      site.close(resolve);
    });
  return page;
}

/** Waits until `site` has set the cookie to `value` for a browser. */
const cookieSet = (site, value) =>
  eventually(() => site.served.some((visit) => visit.set === value) || null, {
    what: `the start page to set ${value}`,
    timeoutMs: 60000,
  });

const COOKIE_DATABASES = [path.join('Default', 'Cookies'), path.join('Default', 'Network', 'Cookies')];

/** Whether a cookie database under `folder` holds `name`. */
function cookieKept(folder, name) {
  return COOKIE_DATABASES.some((database) => {
    const file = path.join(folder, database);
    return existsSync(file) && readFileSync(file).includes(name);
  });
}

/** The committed archive of `revision`, unpacked into a folder the test removes. */
async function unpackedArchive(t, accountId, revision) {
  const archive = await fetch(`${suite.standin.plainOrigin}/storage/archives/${accountId}/${revision}`);
  assert.equal(archive.status, 200);
  const unpacked = mkdtempSync(path.join(tmpdir(), 'ostrelin-killed-run-'));
  t.after(() => rmSync(unpacked, { recursive: true, force: true }));
  writeFileSync(path.join(unpacked, 'profile.tar.gz'), Buffer.from(await archive.arrayBuffer()));
  execFileSync('tar', ['-xzf', 'profile.tar.gz'], { cwd: unpacked });
  return unpacked;
}

/** The process group of process `pid` (field 5 of its stat line). */
const processGroup = (pid) => Number(readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ').at(-1).split(' ')[2]);

/**
 * Ends the browser that holds `profile` with all its processes at once, as
 * the end of a desktop session or a power cut ends them, and waits until none
 * runs on it.
 */
async function endBrowserSessionOn(profile) {
  // Chromium's lock names the browser it belongs to: "host-pid".
  const pid = Number(readlinkSync(path.join(profile, 'SingletonLock')).split('-').at(-1));
  const group = processGroup(pid);
  assert.notEqual(group, processGroup(process.pid), "the browser's group is not the test's");
  process.kill(-group, 'SIGKILL');
  await eventually(() => (browserRunsWith(profile) ? null : true), { what: 'the browser to end', timeoutMs: 30000 });
}

/**
 * The creation time of the cookie `name` in the cookie database under
 * `profile` as it stands on disk; none while there is none (or while the
 * browser is halfway through writing it).
 */
function cookieCreated(profile, name) {
  const read = [
    'import sqlite3, sys',
    "db = sqlite3.connect('file:' + sys.argv[1] + '?immutable=1', uri=True)",
    "print(db.execute('select max(creation_utc) from cookies where name = ?', (sys.argv[2],)).fetchone()[0] or '')",
  ].join('\n');
  for (const database of COOKIE_DATABASES) {
    const file = path.join(profile, database);
    if (!existsSync(file)) continue;
    try {
      const created = execFileSync('python3', ['-c', read, file, name], { stdio: ['ignore', 'pipe', 'ignore'] })
        .toString()
        .trim();
      if (created) return created;
    } catch {
      // read again later
    }
  }
  return null;
}

// The killed run's browser either outlives it until the next start (which
// ends it), or ends too before that start, once it has written the newer
// cookie to its database (Chromium does so within about 30 s).
const KILLED_RUNS = [
  {
    name: 'a lease a killed run left: the next start ends the browser it left, commits the cookies that browser kept and gives the lease back; another device starts with them',
    label: 'killed-run',
    browserEnds: false,
    stderr: /left running on the profile of account/,
  },
  {
    name: 'a lease a killed run left whose browser then ended: the next start commits the cookies its database kept and gives the lease back; another device starts with them',
    label: 'killed-run-browser-ended',
    browserEnds: true,
    stderr: null,
  },
];

for (const killedRun of KILLED_RUNS) {
  test(killedRun.name, async (t) => {
    const site = await cookiePage();
    t.after(site.close);
    const {
      organization,
      owner,
      accounts: [account],
    } = await organisation(suite.standin);
    await suite.standin.data({ platformCatalog: { [organization.id]: [{ ...CATALOG[1], url: site.url }] } });
    const killed = await startShell();
    t.after(() => killed.stop());
    const first = await openRuntimePage(suite, t, killed, owner, killedRun.label);
    // Headless: the browser outlives the display that ends with the killed shell.
    const options = { agentMode: true, headless: true };
    const profile = path.join(shellFolders(killed).appData, 'accounts', account.id, 'user-data');
    // The browser outlives its killed shell: ended here should the next one not end it.
    t.after(() => endBrowsersWith(profile));
    // A normal stop first, whose export leaves K4 in the profile's cookie snapshot.
    assert.deepEqual(await runAccount(first.page, '启动', account, options), { ok: { account, options } });
    await cookieSet(site, 'K4');
    assert.deepEqual(await runAccount(first.page, '停止', account), { ok: account.id });
    const stoppedWith = cookieCreated(profile, 'killed_run_walk');
    assert.ok(stoppedWith, 'the stopped browser wrote K4');
    // Then a run that sets K5 and is killed.
    site.value = 'K5';
    assert.deepEqual(await runAccount(first.page, '启动', account, options), { ok: { account, options } });
    await cookieSet(site, 'K5');
    const storage = await first.page.evaluate(() => ({
      'ostrelin.deviceId': localStorage.getItem('ostrelin.deviceId'),
      'ostrelin.localLeases': localStorage.getItem('ostrelin.localLeases'),
    }));
    await first.close();
    await killed.kill();
    assert.ok(browserRunsWith(profile), 'the browser lives on after its program was killed');
    if (killedRun.browserEnds) {
      await eventually(
        () => {
          const created = cookieCreated(profile, 'killed_run_walk');
          return created && created !== stoppedWith ? true : null;
        },
        {
          what: 'the browser to write K5 to its cookie database',
          timeoutMs: 90000,
        },
      );
      await endBrowserSessionOn(profile);
    }

    const next = await startShell({}, { home: killed.home });
    t.after(() => next.stop());
    const second = await openRuntimePage(suite, t, next, owner, `${killedRun.label}-next-start`, storage);
    await second.page.waitForFunction(() => document.querySelector('[data-testid=leases]')?.textContent === '{}', undefined, {
      timeout: 90000,
    });
    const record = await accountRecord(suite.standin, owner, account.id);
    assert.deepEqual([record.state, record.currentUserDataRevision], ['available', 2]);
    await profileLeftAlone(profile);
    if (killedRun.stderr) assert.match(next.stderr, killedRun.stderr);
    else assert.doesNotMatch(next.stderr, /left running on the profile of account/);
    assert.doesNotMatch(next.stderr, /cookie export failed/);
    await second.shot(`${killedRun.label}-settled`);

    // The committed archive holds what the killed run's browser kept: its
    // cookie database, and a cookie snapshot with the newer cookie.
    const unpacked = await unpackedArchive(t, account.id, 2);
    assert.ok(cookieKept(unpacked, 'killed_run_walk'), 'the cookie is in the committed profile');
    const snapshot = JSON.parse(readFileSync(path.join(unpacked, 'ostrelin-cookies.json'), 'utf8'));
    assert.deepEqual(
      snapshot.cookies.filter((cookie) => cookie.name === 'killed_run_walk').map((cookie) => cookie.value),
      ['K5'],
    );

    // Another device restores that revision: its browser comes with K5.
    const other = await startShell();
    t.after(() => other.stop());
    const elsewhere = path.join(shellFolders(other).appData, 'accounts', account.id, 'user-data');
    t.after(() => endBrowsersWith(elsewhere));
    const device = await openRuntimePage(suite, t, other, owner, `${killedRun.label}-other-device`);
    const before = site.served.length;
    site.value = 'K6';
    assert.deepEqual(await runAccount(device.page, '启动', account, options), { ok: { account, options } });
    const visit = await eventually(() => site.served[before] ?? null, { what: "the other device's visit", timeoutMs: 60000 });
    assert.match(visit.cookie, /(^|; )killed_run_walk=K5(;|$)/);
    assert.deepEqual(await runAccount(device.page, '停止', account), { ok: account.id });
  });
}
