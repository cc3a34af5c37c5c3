// The graph editor at the sizes the product makes: a recording at the
// recorder's limit of 2,000 steps opened in its editor, and a script at the
// limit of 200 nodes. Each is compared with a small one in the same run, so
// the test holds on a busy machine: the large editor has to cost about what
// its steps do, and the page has to keep answering (no long task that grows
// with the square of the steps) while it opens.
import assert from 'node:assert/strict';
import { beforeEach, test } from 'node:test';

import { NOTHING_LOCAL } from './harness/bridge.mjs';
import { seedOwnerWithAccount, signedInAs } from './harness/people.mjs';
import { recordingRecord } from './harness/records.mjs';
import { pageSuite } from './harness/suite.mjs';

const suite = pageSuite(import.meta.url);
let organization;
let owner;
let accountId;

beforeEach(async () => {
  await suite.standin.reset();
  ({ organization, owner, accountId } = await seedOwnerWithAccount(suite.standin, { displayName: '店铺主账号', platform: 'TikTok' }));
});

/** Keeps the page's long tasks (50 ms and more) in `window.longTasks`, from its first script on. */
function watchLongTasks() {
  window.longTasks = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.longTasks.push({ start: entry.startTime, duration: entry.duration });
  }).observe({ type: 'longtask', buffered: true });
}

async function open(t, route) {
  const session = await suite.open(t, {
    navigate: false,
    storage: signedInAs(owner),
    viewport: { width: 1280, height: 860 },
    answers: NOTHING_LOCAL,
  });
  await session.page.addInitScript(watchLongTasks);
  await session.goto(route);
  return session;
}

/**
 * Runs `action` and waits until `card` is drawn and the page answers a timer
 * after its next frame. Gives the time that took and the longest task the
 * page's thread ran meanwhile.
 */
async function measure(page, card, action, timeoutMs) {
  const from = await page.evaluate(() => performance.now());
  const started = Date.now();
  await action();
  await page.locator(card).waitFor({ timeout: timeoutMs });
  await page.evaluate(() => new Promise((answered) => requestAnimationFrame(() => setTimeout(answered))));
  const took = Date.now() - started;
  const longest = await page.evaluate(
    (since) => Math.max(0, ...window.longTasks.filter((task) => task.start >= since).map((task) => task.duration)),
    from,
  );
  return { took, longest };
}

const click = (index) => ({
  id: `e${index}`,
  action: 'click',
  target: { selector: `#item-${index}`, path: [], name: `商品 ${index}`, candidates: [`#item-${index}`] },
});

const recording = (name, steps) =>
  recordingRecord(organization.id, { accountId, name, events: Array.from({ length: steps }, (_, index) => click(index + 1)) });

test('a recording of 2,000 steps opens in its editor in about twenty times what one of 200 takes, the page answering throughout', async (t) => {
  const small = recording('两百步录制', 200);
  const full = recording('两千步录制', 2000);
  await suite.standin.data({ automationRecordings: [small, full] });
  const session = await open(t, '/automation/recordings');
  const { page } = session;

  const openEditor = async (record, timeoutMs) => {
    await page.getByRole('cell', { name: new RegExp(record.name) }).waitFor();
    const button = page.locator('tbody tr', { hasText: record.name }).getByRole('button', { name: '编辑记录' });
    return measure(page, '.react-flow__node[data-id="recorded_1"]', () => button.click(), timeoutMs);
  };
  const back = async () => {
    await page.getByRole('button', { name: '返回录制记录' }).click();
    await page.getByRole('heading', { name: '录制记录' }).waitFor();
  };

  const ofSmall = await openEditor(small, 60000);
  await back();
  // Opening the large one fails here once it takes more than about twenty times as long.
  const ofFull = await openEditor(full, 20 * ofSmall.took + 2000);
  t.diagnostic(
    `200 steps: ${ofSmall.took} ms, longest task ${ofSmall.longest} ms; 2000 steps: ${ofFull.took} ms, longest task ${ofFull.longest} ms`,
  );
  // The editor is where the reason a recording this long makes no script is told.
  await page.getByText('脚本最多包含 200 个节点，请删减或拆分录制步骤').waitFor();
  await session.shot('recording-of-2000-steps-open');

  assert.ok(
    ofFull.longest <= 20 * Math.max(ofSmall.longest, 50),
    `the longest task with 2000 steps ran ${ofFull.longest} ms, with 200 ${ofSmall.longest} ms`,
  );
  // Usable: the way back, which is where the recording's limit is told, still answers.
  await back();
});

/** A script graph of `size` nodes: clicks and conditions in turn, each condition's other exit skipping a node, then the end. */
function scriptGraph(size) {
  const id = (index) => (index === size - 1 ? 'end' : `step_${index + 1}`);
  const nodes = Array.from({ length: size - 1 }, (_, index) =>
    index % 2 === 0
      ? { id: id(index), type: 'browser.click', version: 1, config: { selector: `#item-${index}` }, next: { success: id(index + 1) } }
      : {
          id: id(index),
          type: 'flow.condition',
          version: 1,
          config: { input: 'ok' },
          next: { true: id(index + 1), false: id(Math.min(index + 2, size - 1)) },
        },
  );
  nodes.push({ id: 'end', type: 'flow.end', version: 1, config: {}, next: {} });
  return { schemaVersion: 1, entry: 'step_1', inputs: [], nodes };
}

test('a script of 200 nodes opens in its editor with its longest task within eight times that of one of 25', async (t) => {
  const create = async (name, size) => {
    const answer = await suite.standin.service('POST', '/api/v1/automation/scripts', {
      token: owner.token,
      body: { name, platform: '通用', graph: scriptGraph(size) },
    });
    assert.ok(answer.ok, `creating ${name}: ${answer.status}`);
    return (await answer.json()).id;
  };
  const small = await create('二十五个节点', 25);
  const large = await create('两百个节点', 200);
  const session = await open(t, '/automation/scripts');
  const { page } = session;
  await page.getByRole('cell', { name: /二十五个节点/ }).waitFor();

  const openScript = async (id) => {
    const opened = await measure(page, '.react-flow__node[data-id="end"]', () => session.goto(`/automation/scripts/${id}`), 60000);
    await session.goto('/automation/scripts');
    await page.getByRole('cell', { name: /二十五个节点/ }).waitFor();
    return opened;
  };
  const ofSmall = await openScript(small);
  const ofLarge = await openScript(large);
  t.diagnostic(
    `25 nodes: longest task ${ofSmall.longest} ms (${ofSmall.took} ms); 200 nodes: longest task ${ofLarge.longest} ms (${ofLarge.took} ms)`,
  );
  assert.ok(
    ofLarge.longest <= 8 * Math.max(ofSmall.longest, 50),
    `the longest task with 200 nodes ran ${ofLarge.longest} ms, with 25 ${ofSmall.longest} ms`,
  );
});
