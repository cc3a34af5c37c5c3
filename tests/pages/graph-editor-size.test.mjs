// The graph editor at the sizes the product makes: a recording at the
// recorder's limit of 2,000 steps opened in its editor, and a script at the
// limit of 200 nodes. Each is compared with a small one in the same run, so
// the test holds on a busy machine: the large editor has to cost about what
// its steps do, and the page has to keep answering (no long task that grows
// with the square of the steps) while it opens.
import assert from 'node:assert/strict';
import { beforeEach, test } from 'node:test';

import { NOTHING_LOCAL } from './harness/bridge.mjs';
import { LONG_TASK_MS, tracedTasksOf } from './harness/long-tasks.mjs';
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

async function open(t, route) {
  const session = await suite.open(t, {
    navigate: false,
    storage: signedInAs(owner),
    viewport: { width: 1280, height: 860 },
    answers: NOTHING_LOCAL,
  });
  await session.goto(route);
  return session;
}

/** `tracedTasksOf` with a time limit for `done`. */
const measure = (page, action, done, timeoutMs) => tracedTasksOf(page, action, () => done(timeoutMs));

const card = (id) => `.react-flow__node[data-id="${id}"]`;

/** Waits until the card of node `first` is drawn and every card of the graph has come onto the canvas. */
const opened = (page, first) => async (timeoutMs) => {
  await page.locator(card(first)).waitFor({ timeout: timeoutMs });
  await page.locator('.graph-canvas[aria-busy="false"]').waitFor({ timeout: timeoutMs });
};

const click = (index) => ({
  id: `e${index}`,
  action: 'click',
  target: { selector: `#item-${index}`, path: [], name: `商品 ${index}`, candidates: [`#item-${index}`] },
});

const recording = (name, steps) =>
  recordingRecord(organization.id, { accountId, name, events: Array.from({ length: steps }, (_, index) => click(index + 1)) });

/**
 * How many pixels of the overview map show nodes: its picture drawn without
 * the shade over the part out of view, pixels near the nodes' colour counted.
 */
function overviewInk(page) {
  return page.evaluate(async () => {
    const svg = document.querySelector('.react-flow__minimap-svg').cloneNode(true);
    svg.querySelector('.react-flow__minimap-mask').remove();
    const { width, height } = svg.getBoundingClientRect.call(document.querySelector('.react-flow__minimap-svg'));
    const picture = new Image();
    picture.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(new XMLSerializer().serializeToString(svg));
    await picture.decode();
    const canvas = Object.assign(document.createElement('canvas'), { width, height });
    const context = canvas.getContext('2d');
    context.drawImage(picture, 0, 0, width, height);
    const { data } = context.getImageData(0, 0, width, height);
    let ink = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i + 3] > 128 && data[i + 2] > data[i] + 60) ink++;
    return ink;
  });
}

/** The overview map's height in pixels: a column of nodes down it shows on at least as many. */
const OVERVIEW_HEIGHT = 150;

/** A task under 50 ms is not a long one. */
const LONG_TASK = LONG_TASK_MS;
const SLACK = LONG_TASK;
/** The actions whose work has a part that grows with the graph's size. */
const GROWS_WITH_THE_GRAPH = new Set(['delete', 'save']);

/**
 * Opens `record` from the recordings list and edits it as a person would:
 * selects a card, types into its 元素选择器, drags another card 200 px in ten
 * pointer steps, adds a node from the palette, deletes a card and saves the
 * draft. Gives what each of these cost the page and how many pixels of the
 * overview map showed nodes once it was open, and goes back to the list.
 */
async function editRecording(session, record, timeoutMs, shots = `recording-of-${record.events.length}-steps`) {
  const { page } = session;
  const costs = {};
  const idField = page.getByLabel('节点标识');
  const idShown = (pattern) => (limit) =>
    page.waitForFunction(
      (source) => new RegExp(source).test(document.querySelector('.graph-inspector input')?.value ?? ''),
      pattern.source,
      { timeout: limit },
    );

  await page.getByRole('cell', { name: new RegExp(record.name) }).waitFor();
  const edit = page.locator('tbody tr', { hasText: record.name }).getByRole('button', { name: '编辑记录' });
  // Open: until every card has come onto the canvas and the first view is fitted.
  costs.open = await measure(page, () => edit.click(), opened(page, 'recorded_1'), timeoutMs);
  // The editor is where the reason a recording this long makes no script is told.
  await page.getByText('脚本最多包含 200 个节点，请删减或拆分录制步骤').waitFor();
  const ink = await overviewInk(page);
  await session.shot(`${shots}-open`);

  costs.select = await measure(page, () => page.locator(card('recorded_3')).click(), idShown(/^recorded_3$/), timeoutMs);

  const selector = page.getByLabel('元素选择器');
  await selector.focus();
  costs.type = { took: 0, longest: 0, total: 0 };
  for (const key of ['a', 'b', 'c']) {
    const typed = await measure(
      page,
      () => page.keyboard.press(key),
      (limit) => page.waitForFunction((end) => document.activeElement?.value?.endsWith(end), key, { timeout: limit }),
      timeoutMs,
    );
    costs.type = {
      took: costs.type.took + typed.took,
      longest: Math.max(costs.type.longest, typed.longest),
      total: costs.type.total + typed.total,
    };
  }
  assert.equal(await selector.inputValue(), '#item-3abc');

  const dragged = page.locator(card('recorded_6'));
  const before = await dragged.boundingBox();
  const from = { x: before.x + before.width / 2, y: before.y + before.height / 2 };
  costs.drag = await measure(
    page,
    async () => {
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(from.x + 200, from.y, { steps: 10 });
      await page.mouse.up();
    },
    // The card follows the pointer once it has moved past the drag threshold: all but the first step.
    (limit) =>
      page.waitForFunction(
        ({ id, x }) => document.querySelector(`.react-flow__node[data-id="${id}"]`).getBoundingClientRect().x >= x,
        { id: 'recorded_6', x: before.x + 160 },
        { timeout: limit },
      ),
    timeoutMs,
  );

  costs.add = await measure(page, () => page.getByRole('button', { name: /^点击元素/ }).click(), idShown(/^node_/), timeoutMs);

  await page.locator(card('recorded_2')).click();
  await idShown(/^recorded_2$/)(timeoutMs);
  costs.delete = await measure(
    page,
    () => page.getByRole('button', { name: '删除节点' }).click(),
    (limit) => page.locator(card('recorded_2')).waitFor({ state: 'detached', timeout: limit }),
    timeoutMs,
  );
  assert.equal(await idField.count(), 0);

  costs.save = await measure(
    page,
    () => page.getByRole('button', { name: '保存草稿' }).click(),
    (limit) => page.locator('.automation-notice', { hasText: '录制草稿已保存' }).waitFor({ timeout: limit }),
    timeoutMs,
  );
  await session.shot(`${shots}-edited`);

  await page.getByRole('button', { name: '返回录制记录' }).click();
  await page.getByRole('heading', { name: '录制记录' }).waitFor();
  return { costs, ink };
}

test('a recording of 2,000 steps is opened and edited at about the cost of one of 200, the page answering throughout', async (t) => {
  const small = recording('两百步录制', 200);
  const full = recording('两千步录制', 2000);
  // A second one of the same size, for measuring again on a recording not yet edited.
  const fullAgain = recording('再测两千步', 2000);
  await suite.standin.data({ automationRecordings: [small, full, fullAgain] });
  const session = await open(t, '/automation/recordings');

  const { costs: ofSmall, ink: smallInk } = await editRecording(session, small, 60000);
  // Each step of the large one fails here once it takes more than about twenty times as long.
  const largeLimit = 20 * ofSmall.open.took + 5000;
  const first = await editRecording(session, full, largeLimit);
  const fullInk = first.ink;
  let ofFull = first.costs;
  // Every action's longest task within about twice the small one's (a task under 50 ms is not a long one);
  // the opening's within three times: its last slice of cards also brings the overview map of the whole graph.
  // A delete and a save also do work in proportion to the graph whatever the
  // editor does: the canvas library rebuilds its lookups of every node and
  // connection, and the service's body holds every step and node. Their
  // longest task may grow as the graph does, ten times, never faster: on a slow
  // or busy machine that work alone passes 50 ms at 2,000 steps.
  const boundOf = (action) =>
    Math.max(
      (action === 'open' ? 3 : 2) * Math.max(ofSmall[action].longest, LONG_TASK) + SLACK,
      GROWS_WITH_THE_GRAPH.has(action) ? 10 * ofSmall[action].longest : 0,
    );
  const problemsOf = (costs) => [
    ...Object.keys(ofSmall)
      .filter((action) => costs[action].longest > boundOf(action))
      .map((action) => `${action}: longest task ${costs[action].longest} ms, with 200 steps ${ofSmall[action].longest} ms`),
    // A drag's pointer steps together within a few times the small one's.
    ...(costs.drag.total > 4 * Math.max(ofSmall.drag.total, 2 * LONG_TASK)
      ? [`drag: long tasks ${costs.drag.total} ms in all, with 200 steps ${ofSmall.drag.total} ms`]
      : []),
  ];
  // A cost that grows with the graph is there at every try; a pause of the
  // machine's (a collection, a busy neighbour) is not: an action over its
  // bound is measured once more, in a second round of the same edits, and
  // its lesser cost counts.
  if (problemsOf(ofFull).length > 0) {
    t.diagnostic(`measured again after: ${problemsOf(ofFull).join('; ')}`);
    const again = (await editRecording(session, fullAgain, largeLimit, 'recording-of-2000-steps-again')).costs;
    const lesser = (a, b) => ({ ...a, longest: Math.min(a.longest, b.longest), total: Math.min(a.total, b.total) });
    ofFull = Object.fromEntries(Object.keys(ofFull).map((action) => [action, lesser(ofFull[action], again[action])]));
  }
  t.diagnostic(`the overview map shows nodes on ${smallInk} pixels with 200 steps, ${fullInk} with 2000`);
  for (const action of Object.keys(ofSmall)) {
    const [a, b] = [ofSmall[action], ofFull[action]];
    t.diagnostic(
      `${action}: 200 steps ${a.took} ms, longest task ${a.longest} ms, all long tasks ${a.total} ms; ` +
        `2000 steps ${b.took} ms, longest task ${b.longest} ms, all long tasks ${b.total} ms`,
    );
  }

  const problems = [
    ...problemsOf(ofFull),
    // The overview map shows the recording's column of nodes down the map's height, not an empty box.
    ...[
      [200, smallInk],
      [2000, fullInk],
    ]
      .filter(([, ink]) => ink < OVERVIEW_HEIGHT)
      .map(([steps, ink]) => `the overview map of ${steps} steps shows nodes on ${ink} pixels`),
  ];
  assert.deepEqual(problems, []);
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
    const costs = await measure(page, () => session.goto(`/automation/scripts/${id}`), opened(page, 'step_1'), 60000);
    await session.goto('/automation/scripts');
    await page.getByRole('cell', { name: /二十五个节点/ }).waitFor();
    return costs;
  };
  const ofSmall = await openScript(small);
  const bound = 8 * Math.max(ofSmall.longest, 50);
  let ofLarge = await openScript(large);
  // Over its bound, measured once more: a pause of a busy machine is not there at every try.
  if (ofLarge.longest > bound) {
    const again = await openScript(large);
    if (again.longest < ofLarge.longest) ofLarge = again;
  }
  t.diagnostic(
    `25 nodes: longest task ${ofSmall.longest} ms (${ofSmall.took} ms); 200 nodes: longest task ${ofLarge.longest} ms (${ofLarge.took} ms)`,
  );
  assert.ok(ofLarge.longest <= bound, `the longest task with 200 nodes ran ${ofLarge.longest} ms, with 25 ${ofSmall.longest} ms`);
});
