// The graph editor at the sizes the product makes, as a person uses it: a
// recording at the recorder's limit of 2,000 steps opened in its editor and
// edited, and script graphs up to the limit of 200 nodes. Shared by the page
// test, which checks what the editor shows and draws, and the benchmark, which
// times each action.
import assert from 'node:assert/strict';

import { NOTHING_LOCAL } from './bridge.mjs';
import { seedOwnerWithAccount, signedInAs } from './people.mjs';
import { recordingRecord } from './records.mjs';

/** A signed-in owner with one account, in a fresh stand-in. */
export async function seedEditorOwner(suite) {
  await suite.standin.reset();
  return seedOwnerWithAccount(suite.standin, { displayName: '店铺主账号', platform: 'TikTok' });
}

/** The editor's pages at a desktop window's size, signed in as `owner`; `init` runs before the page's first script. */
export async function openAs(suite, t, owner, route, { init } = {}) {
  const session = await suite.open(t, {
    navigate: false,
    storage: signedInAs(owner),
    viewport: { width: 1280, height: 860 },
    answers: NOTHING_LOCAL,
  });
  if (init) await session.page.addInitScript(init);
  await session.goto(route);
  return session;
}

export const card = (id) => `.react-flow__node[data-id="${id}"]`;

/** Waits until the card of node `first` is drawn and every card of the graph has come onto the canvas. */
export const opened = (page, first) => async (timeoutMs) => {
  await page.locator(card(first)).waitFor({ timeout: timeoutMs });
  await page.locator('.graph-canvas[aria-busy="false"]').waitFor({ timeout: timeoutMs });
};

const click = (index) => ({
  id: `e${index}`,
  action: 'click',
  target: { selector: `#item-${index}`, path: [], name: `商品 ${index}`, candidates: [`#item-${index}`] },
});

/** A recording of `steps` clicks on the account. */
export const recordingOfClicks = ({ organization, accountId }, name, steps) =>
  recordingRecord(organization.id, { accountId, name, events: Array.from({ length: steps }, (_, index) => click(index + 1)) });

/**
 * How many pixels of the overview map show nodes: its picture drawn without
 * the shade over the part out of view, pixels near the nodes' colour counted.
 */
export function overviewInk(page) {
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

/**
 * Whether the canvas comes to draw, wholly inside itself, the card of one of
 * `ids` (of any node when null) within `timeoutMs`.
 */
const drawnInView = (page, ids, timeoutMs) =>
  page
    .waitForFunction(
      (wanted) => {
        const canvas = document.querySelector('.react-flow').getBoundingClientRect();
        return [...document.querySelectorAll('.react-flow__node')].some((card) => {
          const box = card.getBoundingClientRect();
          const inside = box.left >= canvas.left && box.right <= canvas.right && box.top >= canvas.top && box.bottom <= canvas.bottom;
          return inside && (wanted === null || wanted.includes(card.dataset.id));
        });
      },
      ids,
      { timeout: timeoutMs },
    )
    .then(() => true)
    .catch(() => false);

/** Runs `action` and waits for `done`; gives nothing. The test's way through the edits. */
export const untimed = async (page, action, done) => {
  await action();
  await done();
};

/**
 * Opens `record` from the recordings list and edits it as a person would:
 * selects a card, types three keys into its 元素选择器, drags another card
 * 200 px in ten pointer steps, adds a node from the palette, deletes a card,
 * fits the view and saves the draft; then goes back to the list. Each action
 * goes through `measure(page, action, done)`, whose results come back by
 * action (`type`: one per key), with how many cards were drawn and how many
 * pixels of the overview map showed nodes once the recording was open,
 * whether the added node's card was drawn in view, and whether the fitted
 * view drew a card.
 */
export async function editRecording(session, record, { measure = untimed, timeoutMs = 60000, shots } = {}) {
  const { page } = session;
  shots ??= `recording-of-${record.events.length}-steps`;
  const costs = {};
  const timed = (action, done) => measure(page, action, () => done(timeoutMs));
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
  costs.open = await timed(() => edit.click(), opened(page, 'recorded_1'));
  // The editor is where the reason a recording this long makes no script is told.
  await page.getByText('脚本最多包含 200 个节点，请删减或拆分录制步骤').waitFor();
  const drawn = await page.locator('.react-flow__node').count();
  const ink = await overviewInk(page);
  await session.shot(`${shots}-open`);

  costs.select = await timed(() => page.locator(card('recorded_3')).click(), idShown(/^recorded_3$/));

  const selector = page.getByLabel('元素选择器');
  await selector.focus();
  costs.type = [];
  for (const key of ['a', 'b', 'c']) {
    costs.type.push(
      await timed(
        () => page.keyboard.press(key),
        (limit) => page.waitForFunction((end) => document.activeElement?.value?.endsWith(end), key, { timeout: limit }),
      ),
    );
  }
  assert.equal(await selector.inputValue(), '#item-3abc');

  const dragged = page.locator(card('recorded_6'));
  const before = await dragged.boundingBox();
  const from = { x: before.x + before.width / 2, y: before.y + before.height / 2 };
  costs.drag = await timed(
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
  );

  costs.add = await timed(() => page.getByRole('button', { name: /^点击元素/ }).click(), idShown(/^node_/));
  const added = await idField.inputValue();
  // The added node's card is drawn inside the canvas, once the view has moved to it where it had to.
  const addedInView = await drawnInView(page, [added], timeoutMs);

  await page.locator(card('recorded_2')).click();
  await idShown(/^recorded_2$/)(timeoutMs);
  costs.delete = await timed(
    () => page.getByRole('button', { name: '删除节点' }).click(),
    (limit) => page.locator(card('recorded_2')).waitFor({ state: 'detached', timeout: limit }),
  );
  assert.equal(await idField.count(), 0);

  // The fit control shows some of the graph's cards, however large the graph.
  await page.getByRole('button', { name: '适应画布' }).click();
  const drawnWhenFitted = await drawnInView(page, null, timeoutMs);
  await session.shot(`${shots}-fitted`);

  costs.save = await timed(
    () => page.getByRole('button', { name: '保存草稿' }).click(),
    (limit) => page.locator('.automation-notice', { hasText: '录制草稿已保存' }).waitFor({ timeout: limit }),
  );
  await session.shot(`${shots}-edited`);

  await page.getByRole('button', { name: '返回录制记录' }).click();
  await page.getByRole('heading', { name: '录制记录' }).waitFor();
  return { costs, drawn, ink, addedInView, drawnWhenFitted };
}

/** A script graph of `size` nodes: clicks and conditions in turn, each condition's other exit skipping a node, then the end. */
export function scriptGraph(size) {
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

/** Stores a script of `size` nodes as `owner`; gives its id. */
export async function createScript(suite, owner, name, size) {
  const answer = await suite.standin.service('POST', '/api/v1/automation/scripts', {
    token: owner.token,
    body: { name, platform: '通用', graph: scriptGraph(size) },
  });
  assert.ok(answer.ok, `creating ${name}: ${answer.status}`);
  return (await answer.json()).id;
}
