// The front end's interpreter end to end, in Node: its own modules (bundled
// by the front end's Vite) with the desktop bridge forwarding every command to
// ostrelin-harness under Xvfb, Debian's Chromium with the test extension and
// the real native host, the lease keeper loop running beside, and the
// stand-in over HTTPS with the build's demo certificate on a free port, which
// the bundle takes as its service host. Scripts run on a loopback form page.
import assert from 'node:assert/strict';
import { createHash, randomUUID } from 'node:crypto';
import { mkdtempSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';

import { Standin } from '../pages/harness/standin.mjs';
import { eventually } from '../pages/harness/wait.mjs';
import { accountRecord, browserRunsWith, organisation, shellFolders, startShell } from '../pages/real-shell/account-road.mjs';
import { bundleInterpreter } from './node-desktop/bundle.mjs';
import { installDesktop } from './node-desktop/desktop.mjs';

const PHOTO = randomUUID();
const PHOTO_BYTES = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  'base64',
);

// The form keeps the chosen file's name and size; "提交" writes the name
// field and them into "#result".
const FORM = `<!doctype html><html><head><meta charset="utf-8"><title>报名表</title></head><body>
<input id="name"><input id="photo" type="file"><button id="send" type="button">提交</button><p id="result"></p>
<script>
document.getElementById('send').addEventListener('click', () => {
  const file = document.getElementById('photo').files[0];
  document.getElementById('result').textContent =
    [document.getElementById('name').value, file ? file.name : '', file ? file.size : 0].join('|');
});
</script></body></html>`;

const node = (id, type, config = {}, next = 'end') => ({ id, type, version: 1, config, next: next ? { success: next } : {} });

/** Nodes in a chain along "success", ending in flow.end. */
function chain(...nodes) {
  const linked = nodes.map(([id, type, config], index) => node(id, type, config, nodes[index + 1]?.[0] ?? 'end'));
  return { schemaVersion: 1, entry: linked[0].id, nodes: [...linked, node('end', 'flow.end', {}, null)] };
}

let standin;
let relay;
let server;
let formUrl;
let front;
let stopKeeper;
let account;
let owner;
let organization;
let profile;
let bundleDir;
let invocations;

before(async () => {
  standin = await Standin.start({
    lifetimeSeconds: Number(process.env.OSTRELIN_PAGES_LIFETIME ?? 400),
    certDir: process.env.OSTRELIN_DEMO_CERT_DIR,
  });
  server = http.createServer((request, response) => {
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    response.end(FORM);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  formUrl = `http://127.0.0.1:${server.address().port}/form`;

  ({
    organization,
    owner,
    accounts: [account],
  } = await organisation(standin));
  await standin.data({
    media: [
      {
        id: PHOTO,
        organizationId: organization.id,
        kind: 'image',
        name: 'photo.png',
        size: PHOTO_BYTES.length,
        mimeType: 'image/png',
        status: 'ready',
      },
    ],
    mediaBytes: { [PHOTO]: PHOTO_BYTES.toString('base64') },
  });

  bundleDir = mkdtempSync(path.join(tmpdir(), 'ostrelin-interpreter-'));
  const serviceName = new URL(`https://${process.env.OSTRELIN_SERVICE_HOST}`).hostname;
  const bundle = await bundleInterpreter(bundleDir, `${serviceName}:${standin.httpsPort}`);
  relay = await startShell();
  invocations = installDesktop(relay, shellFolders(relay));
  front = await import(pathToFileURL(bundle).href);
  front.tokenStore.save({ token: owner.token });
  profile = path.join(shellFolders(relay).appData, 'accounts', account.id, 'user-data');
  stopKeeper = front.startLeaseKeeper();
});

after(async () => {
  stopKeeper?.();
  await relay?.stop();
  await standin?.stop();
  server?.close();
  if (bundleDir) rmSync(bundleDir, { recursive: true, force: true });
});

/** Saves the graph as a script and runs its first version on the account. */
async function start(graph, inputs = {}) {
  const script = await front.automationApi.createAutomationScript({ name: '报名', platform: '通用', graph });
  const progress = [];
  const started = await front.startAutomationScriptRun(script.id, account.id, 1, inputs, (text) => progress.push(text), randomUUID());
  return { runId: started.run.id, completion: started.completion, progress };
}

async function patches(runId) {
  return (await standin.received(`/api/v1/automation/runs/${runId}`))
    .filter((request) => request.method === 'PATCH')
    .map((request) => JSON.parse(request.body));
}

async function nodeRecords(runId) {
  return (await front.automationApi.listAutomationNodeRuns(runId)).items.filter((record) => record.state !== 'started');
}

/** The bytes behind a screenshot of the run, through the address the service hands out. */
async function screenshotBytes(runId, artifactId) {
  const answer = await standin.service('GET', `/api/v1/automation/runs/${runId}/screenshots/${artifactId}`, { token: owner.token });
  assert.equal(answer.status, 200);
  const { downloadUrl } = await answer.json();
  return Buffer.from(await (await fetch(downloadUrl)).arrayBuffer());
}

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

test('a form filled, uploaded to and read completes with every report at the service', async () => {
  const graph = {
    ...chain(
      ['open', 'browser.navigate', { url: formUrl }],
      ['ready', 'browser.wait', { selector: '#send', condition: 'visible' }],
      ['name', 'browser.fill', { selector: '#name', value: '$input.name' }],
      ['photo', 'browser.upload', { selector: '#photo', assetId: '$input.photo' }],
      ['send', 'browser.click', { selector: '#send' }],
      ['read', 'browser.read', { selector: '#result' }],
      ['js', 'browser.javascript', { code: 'return $steps.read.text.split("|").reverse().join("/") + " " + $input.name;' }],
      ['shot', 'browser.screenshot'],
    ),
    inputs: [
      { key: 'name', label: '名字', type: 'string', required: true },
      { key: 'photo', label: '照片', type: 'asset', required: true },
    ],
  };
  const { runId, completion, progress } = await start(graph, { name: '小王', photo: PHOTO });
  const run = await completion;
  assert.equal(run.state, 'completed', progress.join('\n'));
  assert.equal(progress.at(-1), '任务已完成');

  const writes = await patches(runId);
  assert.deepEqual(
    writes.map((write) => [write.state, write.expectedVersion]),
    [
      ['acquiring', 1],
      ['preparing', 2],
      ['running', 3],
      ['stopping', 4],
      ['committing', 5],
      ['completed', 6],
    ],
  );
  const { leaseId } = writes[1].lease;
  assert.ok(writes.slice(1).every((write) => write.lease.leaseId === leaseId));

  const records = Object.fromEntries((await nodeRecords(runId)).map((record) => [record.nodeId, record]));
  assert.deepEqual(
    Object.values(records).map((record) => `${record.nodeId} ${record.state}`),
    ['open', 'ready', 'name', 'photo', 'send', 'read', 'js', 'shot'].map((id) => `${id} finished`),
  );
  assert.equal(records.open.output.title, '报名表');
  assert.deepEqual(records.read.output, { text: `小王|photo.png|${PHOTO_BYTES.length}` });
  assert.deepEqual(records.js.output, { value: `${PHOTO_BYTES.length}/photo.png/小王 小王` });
  const shot = records.shot.output;
  const bytes = await screenshotBytes(runId, shot.artifactId);
  assert.equal(bytes.subarray(1, 4).toString(), 'PNG');
  assert.deepEqual([shot.sha256, shot.bytes], [sha256(bytes), bytes.length]);

  const [release] = (await standin.received(`/api/v1/accounts/${account.id}/leases/${leaseId}`)).filter(
    (request) => request.method === 'DELETE',
  );
  assert.equal(JSON.parse(release.body).reason, 'stopped');
  assert.equal((await accountRecord(standin, owner, account.id)).currentUserDataRevision, 1);
  assert.equal(browserRunsWith(profile), false);
  assert.ok(
    invocations.some((call) => call.name === 'get_local_runtime_state'),
    'the keeper loop polled the shell',
  );
});

// The browser's own refusals of a picture: it failed to take it, or did not
// have it by its deadline (now + 10 s when the front end asks, the command's
// wait for the shell included).
const BROWSER_REFUSALS = new Set(['screenshot_failed', 'timeout']);
// Runs of the failing script, at most, until one keeps its picture.
const FAILED_RUNS = 3;

/** The shell's answer to the last failure screenshot asked for since invocation `from`, if one was. */
function failureShotAnswer(from) {
  const shots = invocations.slice(from).filter((call) => call.args.node?.id === 'failure_screenshot');
  return shots.at(-1)?.outcome;
}

/** A JSON replacer that gives an image's data address as its length. */
const shortImage = (key, value) => (key === 'dataUrl' && typeof value === 'string' ? `(${value.length} characters)` : value);

test('a click on a missing element fails the run with "element_not_found" and a failure screenshot', async (t) => {
  const graph = chain(
    ['open', 'browser.navigate', { url: formUrl }],
    ['missing', 'browser.click', { selector: '#nowhere', timeoutMs: 1000 }],
  );
  // On a loaded machine the browser itself may fail to take the picture (on
  // two busy CPUs it once answered "Failed to capture tab: image readback
  // failed" after 4.7 s) or not have it by its deadline, which stays 10 s.
  // Such a run is told and the script is run again, up
  // to three runs in all, one of which must keep its picture. A picture
  // missing for any other reason (the shell refused the command, the upload
  // failed, nothing asked for it) fails the test at once.
  for (let attempt = 1; ; attempt += 1) {
    const asked = invocations.length;
    const { runId, completion, progress } = await start(graph);
    await assert.rejects(completion);
    const run = await front.automationApi.getAutomationRun(runId);
    assert.equal(run.state, 'failed');
    // A click is not retried: one attempt.
    assert.deepEqual(
      (await nodeRecords(runId)).map((record) => [record.nodeId, record.attempt, record.state, record.errorCode]),
      [
        ['open', 1, 'finished', null],
        ['missing', 1, 'failed', 'element_not_found'],
      ],
    );
    await eventually(() => !browserRunsWith(profile), { what: 'the account browser to end', timeoutMs: 30000 });
    if (run.failureScreenshotId) {
      const bytes = await screenshotBytes(runId, run.failureScreenshotId);
      assert.equal(bytes.subarray(1, 4).toString(), 'PNG');
      return;
    }
    // The progress says which step of the failure screenshot failed; the
    // shell's answer to the picture, what the browser said.
    const answer = failureShotAnswer(asked);
    const why =
      `run ${attempt} kept no failure screenshot; its progress:\n${progress.join('\n')}\n` +
      `the shell's answer to the picture: ${JSON.stringify(answer ?? null, shortImage)}`;
    const refused = answer && 'ok' in answer && answer.ok.state === 'failed' && BROWSER_REFUSALS.has(answer.ok.errorCode);
    assert.ok(refused && attempt < FAILED_RUNS, why);
    t.diagnostic(why);
  }
});

test('a human takeover pauses with the browser running and resumes to completion', async () => {
  const { runId, completion, progress } = await start(
    chain(['open', 'browser.navigate', { url: formUrl }], ['person', 'human.takeover'], ['read', 'browser.read', { selector: '#send' }]),
  );
  await assert.rejects(completion, front.HumanTakeoverPause);
  assert.equal(progress.at(-1), '已暂停：任务需要人工接管当前账号浏览器');
  assert.equal((await front.automationApi.getAutomationRun(runId)).state, 'paused_for_human');
  assert.equal(browserRunsWith(profile), true);

  const resumed = await front.resumeAutomationRun(runId, () => undefined);
  assert.equal(resumed.state, 'completed');
  assert.deepEqual(
    (await nodeRecords(runId)).map((record) => `${record.nodeId} ${record.state}`),
    ['open finished', 'person finished', 'read finished'],
  );
  assert.deepEqual(
    (await patches(runId)).map((write) => write.state),
    ['acquiring', 'preparing', 'running', 'paused_for_human', 'running', 'stopping', 'committing', 'completed'],
  );
  assert.equal(browserRunsWith(profile), false);
});
