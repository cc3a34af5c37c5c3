// The test extension's recorder for real: ostrelin-harness starts headless
// Debian Chromium with the extension and the native host, arms a recording,
// and this test acts as the person through the browser's DevTools endpoint
// (trusted input, as a person's): it opens a loopback page, types, chooses,
// ticks, presses Enter, clicks 100 times and ends the recording with the
// control in the page, while the program refuses the batches for a time. The
// shell's listing then holds the completed document. A tab whose page could
// not be opened refuses the arm saying so, and leaves an interrupted document
// whose one step says why. A recording that reaches the program's limits
// (2000 events, a file of 1,000,000 bytes, however little room the last
// stored step left) ends there, finished, its last step saying why, and the
// control leaves the page.
//
// Usage: node test_harness_recording.mjs <ostrelin-harness> <ostrelin-automation-native-host>
import assert from 'node:assert/strict';
import { createHash, randomUUID } from 'node:crypto';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { HarnessRelay } from '../pages/harness/relay.mjs';

const { chromium } = createRequire(new URL('../pages/package.json', import.meta.url))('playwright-core');
const REPO = fileURLToPath(new URL('../../', import.meta.url));
const EXTENSION = path.join(REPO, 'automation-extension');
const [HARNESS = 'build/bin/ostrelin-harness', NATIVE_HOST = 'build/bin/ostrelin-automation-native-host'] = process.argv.slice(2);
const ORGANIZATION = randomUUID();
const USER = randomUUID();
// With the steps before them, more actions than one batch holds (100) pile up
// while the batches are refused: they go out as a full batch and the rest.
const CLICKS = 100;

const PAGE = `<!doctype html><html><head><meta charset="utf-8"><title>Recording Fixture</title></head><body>
<label for="name">姓名</label><input id="name">
<label>密码 <input id="pw" type="password"></label>
<select id="kind" aria-label="类型"><option value="a">甲</option><option value="b">乙</option></select>
<label><input id="agree" type="checkbox"> 同意</label>
<input id="q" placeholder="搜索">
<textarea id="note" aria-label="备注"></textarea>
<button id="send" type="button">发送</button>
</body></html>`;

/** The id Chromium gives an extension: the key's SHA-256, first 32 hex digits written a-p. */
function extensionId() {
  const { key } = JSON.parse(readFileSync(path.join(EXTENSION, 'manifest.json'), 'utf8'));
  const digest = createHash('sha256').update(Buffer.from(key, 'base64')).digest('hex').slice(0, 32);
  return [...digest].map((digit) => String.fromCharCode(97 + parseInt(digit, 16))).join('');
}

const cleanups = [];
// How many times the pairing of a browser's extension is waited for (see recordingBrowser).
const PAIRING_WAITS = 4;
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

async function until(check, what, limitMs = 20000) {
  const end = Date.now() + limitMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// The harness with a headless account browser paired for automation (opening
// `startupUrl` when given), and with `withTab` its first tab through the
// browser's DevTools endpoint.
async function recordingBrowser({ startupUrl = undefined, withTab = true } = {}) {
  // The browser opens a DevTools port, announced in the profile's DevToolsActivePort.
  const base = mkdtempSync(path.join(tmpdir(), 'ostrelin-recording-'));
  cleanups.push(() => rmSync(base, { recursive: true, force: true }));
  const browser = path.join(base, 'chromium');
  writeFileSync(browser, `#!/bin/sh\nexec "${path.join(REPO, 'tests/browser-wrapper/chromium')}" --remote-debugging-port=0 "$@"\n`);
  chmodSync(browser, 0o755);

  const relay = await HarnessRelay.start({
    binary: HARNESS,
    env: {
      OSTRELIN_BROWSER_PATH: browser,
      OSTRELIN_AUTOMATION_EXTENSION_PATH: EXTENSION,
      OSTRELIN_AUTOMATION_NATIVE_HOST_PATH: NATIVE_HOST,
      // The test starts the browser as the front end would, but without its
      // lease keeper: the program stops a browser whose lease went a minute
      // without renewal, which a test on a busy machine outlasts.
      OSTRELIN_TEST_LEASE_MS: String(30 * 60 * 1000),
    },
  });
  cleanups.push(() => relay.stop());
  const call = async (name, args) => {
    const outcome = await relay.call(name, args);
    assert.ok('ok' in outcome, `${name}: ${JSON.stringify(outcome)}`);
    return outcome.ok;
  };

  const accountId = randomUUID();
  const lease = { leaseId: 'l1', sessionId: 's1', deviceId: 'd1', fencingToken: 7 };
  const folder = path.join(base, 'accounts', accountId);
  const nonce = await call('prepare_automation_session', { sessionId: 's1' });
  await call('start_account', {
    request: {
      accountId,
      platform: 'TikTok',
      environmentOs: 'windows',
      fingerprintConfig: {},
      fingerprintDigest: 'sha256:digest',
      userDataPath: path.join(folder, 'user-data'),
      cachePath: path.join(folder, 'cache'),
      downloadPath: path.join(folder, 'downloads'),
      connection: { mode: 'direct' },
      lease,
      headless: true,
      startupUrl,
      automationBootstrapUrl: `chrome-extension://${extensionId()}/bootstrap.html#${nonce}`,
    },
  });
  cleanups.push(() => relay.call('stop_account', { accountId, lease }));
  // The program gives up waiting for a pairing after about 20 seconds. On a
  // busy machine the browser may start and load its extension later than
  // that; it then still pairs, so the wait is asked again, a few times.
  for (let waits = 1; ; waits++) {
    const waited = await relay.call('wait_automation_session', { sessionId: 's1' });
    if ('ok' in waited) break;
    assert.ok(
      waits < PAIRING_WAITS && waited.err?.code === 'AUTOMATION_PAIRING_FAILED',
      `wait_automation_session: ${JSON.stringify(waited)}`,
    );
  }
  if (!withTab) return { relay, call, accountId };

  const port = await until(() => {
    try {
      return readFileSync(path.join(folder, 'user-data', 'DevToolsActivePort'), 'utf8').split('\n')[0];
    } catch {
      return null;
    }
  }, 'DevToolsActivePort');
  const devtools = await chromium.connectOverCDP(`http://127.0.0.1:${port}`);
  cleanups.push(() => devtools.close());
  const page = await until(
    () =>
      devtools
        .contexts()[0]
        ?.pages()
        .find((each) => !each.url().startsWith('chrome-extension:')),
    'a tab',
  );
  return { relay, call, page, accountId };
}

// The fixture page on a loopback server of its own, for the test's life.
async function servePage() {
  const server = createServer((request, response) => {
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    response.end(PAGE);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  cleanups.push(() => new Promise((resolve) => server.close(resolve)));
  return `http://127.0.0.1:${server.address().port}/form`;
}

const armArguments = (accountId) => ({
  accountId,
  sessionId: 's1',
  organizationId: ORGANIZATION,
  userId: USER,
  name: 'TikTok 操作录制',
  platform: 'TikTok',
});

test('a recording of trusted input in the top document, ended by the control in the page', { timeout: 150000 }, async () => {
  const pageUrl = await servePage();
  const { relay, call, page, accountId } = await recordingBrowser();

  // Armed on a blank tab: recording starts once the tab shows a web page.
  const recordingId = await call('arm_automation_recording', armArguments(accountId));
  // While a file stands where the recording's folder goes, the program refuses every batch: the
  // extension must send them again until they are stored.
  const blocker = path.join(relay.home, 'data', 'com.ostrelin.desktop', 'recordings', ORGANIZATION);
  mkdirSync(path.dirname(blocker), { recursive: true });
  writeFileSync(blocker, '');
  await page.goto(pageUrl);
  const end = page.getByRole('button', { name: '结束录制' });
  await end.waitFor();

  await page.locator('#name').click();
  await page.keyboard.type('小明');
  await page.locator('#pw').click();
  await page.keyboard.type('not-for-the-file');
  await page.locator('#kind').focus();
  await page.keyboard.press('ArrowDown');
  await page.locator('#agree').click();
  await page.locator('#q').click();
  await page.keyboard.type('鞋');
  await page.keyboard.press('Enter');
  for (let i = 0; i < CLICKS; i += 1) await page.locator('#send').click();
  rmSync(blocker);
  await end.click();
  await end.waitFor({ state: 'detached' });

  const documents = await until(async () => {
    const listed = await call('list_local_automation_recordings', { organizationId: ORGANIZATION, userId: USER, accountId: '' });
    return listed.length === 1 && listed[0].state === 'completed' ? listed : null;
  }, 'the completed recording');
  const [recording] = documents;
  assert.equal(recording.id, recordingId);
  assert.equal(JSON.stringify(recording).includes('not-for-the-file'), false);
  const events = recording.events;
  assert.equal(new Set(events.map((event) => event.id)).size, events.length);
  assert.equal(events.length, 7 + CLICKS);
  const shown = events.slice(0, 7).map(({ action, url, value, values, checked, key, issue, target }) => ({
    action,
    url,
    value,
    values,
    checked,
    key,
    issue,
    selector: target?.selector,
    name: target?.name,
  }));
  assert.deepEqual(
    shown,
    [
      { action: 'navigate', url: pageUrl },
      { action: 'fill', value: '小明', selector: '#name', name: '姓名' },
      { action: 'fill', issue: '敏感输入未记录，请填写参数', selector: '#pw', name: '密码' },
      { action: 'select', values: ['b'], selector: '#kind', name: '类型' },
      { action: 'check', checked: true, selector: '#agree', name: '同意' },
      { action: 'fill', value: '鞋', selector: '#q', name: '搜索' },
      { action: 'pressKey', key: 'Enter', selector: '#q', name: '搜索' },
    ].map((expected) => ({
      url: undefined,
      value: undefined,
      values: undefined,
      checked: undefined,
      key: undefined,
      issue: undefined,
      selector: undefined,
      name: undefined,
      ...expected,
    })),
  );
  const { target } = events[7];
  assert.deepEqual([target.selector, target.path, target.name, target.candidates[0]], ['#send', [], '发送', '#send']);
  assert.ok(events.slice(7).every((event) => event.action === 'click' && event.target.selector === '#send'));
});

test('a tab whose page could not be opened refuses the arm and leaves the reason', { timeout: 150000 }, async () => {
  // A port nothing listens on: the tab shows the browser's error page.
  const closed = createServer();
  await new Promise((resolve) => closed.listen(0, '127.0.0.1', resolve));
  const pageUrl = `http://127.0.0.1:${closed.address().port}/shop`;
  await new Promise((resolve) => closed.close(resolve));
  const { relay, accountId } = await recordingBrowser({ startupUrl: pageUrl, withTab: false });

  // Armed once the browser shows its error page the arm is refused saying so; armed while the
  // page is still being tried, it is accepted and the recording stops when the error page shows.
  const armed = await relay.call('arm_automation_recording', armArguments(accountId));
  if (!('ok' in armed)) {
    assert.deepEqual(armed, { err: { code: 'RECORDING_ERROR', message: '录制页面无法打开，请检查网址或网络后重试' } });
  }
  let listed = null;
  const [recording] = await until(async () => {
    listed = await relay.call('list_local_automation_recordings', { organizationId: ORGANIZATION, userId: USER, accountId });
    return listed.ok?.length === 1 && listed.ok[0].events.some((event) => event.issue) ? listed.ok : null;
  }, 'the interrupted recording').catch((error) => {
    throw new Error(`${error.message}; armed ${JSON.stringify(armed)}, listed ${JSON.stringify(listed)}`);
  });
  assert.equal(recording.state, 'interrupted');
  // Its steps are the page's opening (sent again with the reason when it had gone out before the error showed).
  assert.ok(
    recording.events.every(({ action, url }) => action === 'navigate' && url === pageUrl),
    JSON.stringify(recording.events),
  );
  assert.equal(recording.events.at(-1).issue, '页面无法打开');
});

// Up to the limit: the first 2000 actions of 2100 quick clicks (the page's opening, 1998 clicks, the
// step that says why), or the fills that fit in the file before a third of 350,000 characters, or
// single clicks, each stored before the next, after a fill that leaves room for only a few of them
// and then fewer bytes than the step that says why takes.
const LIMIT_ISSUE = '录制已达上限，之后的操作未记录';
const LONG_TEXT = 350000;
const FILE_LIMIT = 1000000;

// Clicks `#send` and waits until the recording holds `count` events.
async function clickStored(page, stored, count) {
  await page.locator('#send').click();
  await stored((events) => events.length === count);
}

// A fill of #q that leaves room for `fit` clicks and then `left` bytes. The sizes of a click's step
// and of a fill's step (beside its value) are measured on the stored file first.
function littleRoom(fit, left) {
  return {
    name: `the size limit with room for ${fit} clicks and ${left} bytes more`,
    async act({ page, cdp, stored, size }) {
      await stored((events) => events.length === 1);
      const opened = size();
      await clickStored(page, stored, 2);
      const click = size() - opened; // with the comma before it
      // The step that says why, as the extension sends it.
      const reason = Buffer.byteLength(JSON.stringify({ action: 'recordingEnded', id: randomUUID(), issue: LIMIT_ISSUE })) + 1;
      assert.ok(left < Math.min(click, reason), `a click's step takes ${click} bytes, the reason's ${reason}`);
      const fill = async (text, count) => {
        await page.locator('#q').focus();
        await cdp.send('Input.insertText', { text });
        await page.locator('#note').focus();
        await stored((events) => events.length === count);
      };
      const clicked = size();
      await fill('x', 3);
      const fillStep = size() - clicked - 'x'.length;
      // The field now holds "x" and the new text.
      await fill('y'.repeat(FILE_LIMIT - fit * click - left - size() - fillStep - 'x'.length), 4);
      assert.equal(size(), FILE_LIMIT - fit * click - left);
      for (let n = 1; n <= fit; n += 1) await clickStored(page, stored, 4 + n);
      // No room for another click, nor for the step that says why without the place kept for it.
      await page.locator('#send').click();
    },
    check(events) {
      assert.deepEqual(
        events.slice(1, -1).map(({ action }) => action),
        ['click', 'fill', 'fill', ...Array(fit).fill('click')],
      );
    },
  };
}

const limitCases = [
  {
    name: 'the events limit',
    async act({ page, cdp }) {
      const box = await page.locator('#send').boundingBox();
      const at = { x: box.x + box.width / 2, y: box.y + box.height / 2, button: 'left', clickCount: 1 };
      // Sent without waiting for each, as quick as a person never is: the recorder still counts every one.
      const sent = [];
      for (let i = 0; i < 2100; i += 1) {
        sent.push(cdp.send('Input.dispatchMouseEvent', { type: 'mousePressed', ...at }));
        sent.push(cdp.send('Input.dispatchMouseEvent', { type: 'mouseReleased', ...at }));
      }
      await Promise.all(sent);
    },
    check(events) {
      assert.equal(events.length, 2000);
      assert.ok(events.slice(1, -1).every((event) => event.action === 'click'));
    },
  },
  {
    name: 'the size limit',
    async act({ page, cdp, stored }) {
      for (const [field, letter, next] of [
        ['#name', 'a', '#q'],
        ['#q', 'b', '#note'],
        ['#note', 'c', '#name'],
      ]) {
        await page.locator(field).focus();
        await cdp.send('Input.insertText', { text: letter.repeat(LONG_TEXT) });
        await page.locator(next).focus();
        // Each fill is stored before the next one starts, until one does not fit.
        if (letter !== 'c') await stored((events) => events.some((event) => event.value?.startsWith(letter)));
      }
    },
    check(events) {
      assert.deepEqual(
        events.slice(1, -1).map(({ action, value }) => [action, value?.[0], value?.length]),
        [
          ['fill', 'a', LONG_TEXT],
          ['fill', 'b', LONG_TEXT],
        ],
      );
    },
  },
  littleRoom(5, 100),
  littleRoom(2, 0),
];

for (const { name, act, check } of limitCases) {
  test(`a recording that reaches ${name} ends there with its reason`, { timeout: 150000 }, async () => {
    const pageUrl = await servePage();
    const { relay, call, page, accountId } = await recordingBrowser();
    const owner = { organizationId: ORGANIZATION, userId: USER, accountId };
    await page.goto(pageUrl);
    const recordingId = await call('arm_automation_recording', armArguments(accountId));
    const folder = path.join(relay.home, 'data', 'com.ostrelin.desktop', 'recordings', ORGANIZATION, USER);
    const size = () => statSync(path.join(folder, `${recordingId}.json`)).size;
    const control = page.getByRole('button', { name: '结束录制' });
    await control.waitFor();
    const stored = (done) =>
      until(async () => {
        const listed = await call('list_local_automation_recordings', owner);
        const recording = listed.find((each) => each.id === recordingId);
        return recording && done(recording.events) ? recording : null;
      }, 'the stored events');
    const cdp = await page.context().newCDPSession(page);
    await act({ page, cdp, stored, size });

    // Nothing more can be recorded: the control leaves the page, and the recording is finished.
    await control.waitFor({ state: 'detached' });
    const recording = await until(async () => {
      const listed = await call('list_local_automation_recordings', owner);
      return listed.find((each) => each.id === recordingId && each.state === 'completed') ?? null;
    }, 'the finished recording');
    const { events } = recording;
    assert.deepEqual([events[0].action, events[0].url], ['navigate', pageUrl]);
    assert.deepEqual([events.at(-1).action, events.at(-1).issue], ['recordingEnded', LIMIT_ISSUE]);
    check(events);
  });
}
