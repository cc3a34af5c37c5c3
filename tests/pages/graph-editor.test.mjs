// The graph editor in a real browser: adding from the palette, renaming with
// rewiring and the completeness list.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { pageSuite } from './harness/suite.mjs';
import { settlesTo } from './harness/wait.mjs';

const suite = pageSuite(import.meta.url);

const graphOf = async (page) => JSON.parse(await page.getByTestId('graph').textContent());

/** How many nodes the overview map draws (a box each, in one path). */
const overviewBoxes = (page) =>
  page.evaluate(() => (document.querySelector('.react-flow__minimap-node')?.getAttribute('d') ?? '').split('M').length - 1);

test('palette adds the entry node, renaming rewires it and the list reports what is missing', async (t) => {
  const session = await suite.open(t, { fixture: 'graph-editor', desktop: false, viewport: { width: 1280, height: 860 } });
  const { page } = session;
  await page.getByRole('button', { name: /^条件判断/ }).click();
  let graph = await graphOf(page);
  assert.match(graph.entry, /^node_.{6}$/);
  assert.equal(graph.nodes[0].id, graph.entry);
  await page.locator('.graph-node-entry', { hasText: '入口' }).waitFor();

  const idField = page.getByLabel('节点标识');
  await idField.fill('  a b  ');
  await idField.blur();
  await page.waitForFunction(() => document.querySelector('[data-testid=graph]')?.textContent.includes('"entry":"a_b"'));
  graph = await graphOf(page);
  assert.deepEqual(Object.keys(graph.layout), ['a_b']);
  await settlesTo(() => idField.inputValue(), 'a_b', 'the id field shows the id kept');
  await page.getByText('2 处待完善').waitFor();
  await session.shot('graph-editor-one-node');
});

test('应用 JSON: a graph of the wrong shape is refused with what is wrong; an applied graph and later edits show in the text', async (t) => {
  const session = await suite.open(t, { fixture: 'graph-editor', desktop: false, viewport: { width: 1280, height: 860 } });
  const { page } = session;
  await page.getByRole('button', { name: /^条件判断/ }).click();
  const before = await graphOf(page);
  await page.getByRole('button', { name: '高级：编辑原始图 JSON' }).click();
  const text = page.locator('.graph-raw textarea');
  const apply = page.getByRole('button', { name: '应用 JSON' });

  for (const [typed, problem] of [
    ['{"schemaVersion":1,"entry":"a","nodes":[null]}', '节点图格式错误：第 1 个节点不是对象'],
    [
      '{"schemaVersion":1,"entry":"a","nodes":[{"id":"a","type":"browser.click","version":1,"config":{}}]}',
      '节点图格式错误：节点 a 的 next 需为对象',
    ],
  ]) {
    await text.fill(typed);
    await apply.click();
    await page.locator('.graph-raw [role=alert]', { hasText: problem }).waitFor();
  }
  // The canvas and the edited graph are still there.
  assert.deepEqual(await graphOf(page), before);
  await page.locator('.graph-node-entry', { hasText: '入口' }).waitFor();
  await session.shot('graph-editor-wrong-json-refused');

  const applied = {
    schemaVersion: 1,
    entry: 'a',
    nodes: [{ id: 'a', type: 'browser.click', version: 1, config: { selector: '#go' }, next: {} }],
  };
  await text.fill(JSON.stringify(applied));
  await apply.click();
  await page.waitForFunction(() => document.querySelector('[data-testid=graph]')?.textContent.includes('"#go"'));
  await settlesTo(() => text.inputValue(), JSON.stringify(applied, null, 2), 'the applied graph in the text');
  // A canvas edit after the apply shows in the text: it never holds an older graph.
  await page.getByRole('button', { name: /^条件判断/ }).click();
  await page.waitForFunction(() => document.querySelector('.graph-raw textarea')?.value.includes('flow.condition'));
  assert.deepEqual(JSON.parse(await text.inputValue()), await graphOf(page));
  await session.shot('graph-editor-json-follows-edits');
});

test("without the catalogue the cards show the front end's own labels, and the overview map draws every node", async (t) => {
  const session = await suite.open(t, { fixture: 'graph-editor-uncatalogued', desktop: false, viewport: { width: 1280, height: 860 } });
  const { page } = session;
  await page.locator('.react-flow__node').nth(2).waitFor();
  const labels = await page.locator('.graph-node-label').evaluateAll((nodes) => nodes.map((node) => node.firstChild.textContent));
  assert.deepEqual(labels, ['页面跳转', '等待元素', '流程结束']);
  await settlesTo(() => overviewBoxes(page), 3, 'every node on the overview map');
  await session.shot('graph-editor-labels-without-catalogue');
});

/** Every pair of canvas boxes (nodes, and the connection a→b) that overlap. */
function overlapsOnCanvas(page) {
  return page.evaluate(() => {
    const boxes = [...document.querySelectorAll('.react-flow__node')].map((node) => ({
      name: node.dataset.id,
      box: node.getBoundingClientRect(),
    }));
    const link = document.querySelector('.react-flow__edge-path').getBoundingClientRect();
    const meet = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    const found = [];
    boxes.forEach((one, i) => {
      boxes.slice(i + 1).forEach((other) => {
        if (meet(one.box, other.box)) found.push(`${one.name} on ${other.name}`);
      });
      if (!['a', 'b'].includes(one.name) && meet(one.box, link)) found.push(`${one.name} on a→b`);
    });
    return found;
  });
}

test('nodes added from the palette land in free space, off the other nodes and the connection', async (t) => {
  const session = await suite.open(t, { fixture: 'graph-editor-connected', desktop: false, viewport: { width: 1280, height: 860 } });
  const { page } = session;
  await page.locator('.react-flow__edge-path').waitFor({ state: 'attached' });
  for (const count of [3, 4, 5]) {
    await page.getByRole('button', { name: /^点击元素/ }).click();
    await page
      .locator('.react-flow__node')
      .nth(count - 1)
      .waitFor();
  }
  // The canvas fits the view when it loads; the added nodes are compared where they are drawn.
  await page.getByRole('button', { name: '适应画布' }).click();
  await settlesTo(() => overlapsOnCanvas(page), [], 'no node drawn on another');
  await settlesTo(() => overviewBoxes(page), 5, 'every node on the overview map');
  await session.shot('graph-editor-added-nodes-in-free-space');
});

test('a long recorded label ends with an ellipsis inside its card, clear of the next card', async (t) => {
  const session = await suite.open(t, { fixture: 'graph-editor-recorded', desktop: false, viewport: { width: 1280, height: 860 } });
  const { page } = session;
  await page.locator('.react-flow__node').nth(1).waitFor();
  const facts = await page.evaluate(() => {
    const [first, second] = [...document.querySelectorAll('.react-flow__node')].map((node) => node.getBoundingClientRect());
    const name = document.querySelector('.react-flow__node[data-id="a"] .graph-node-name');
    const shown = name.getBoundingClientRect();
    return {
      clear: first.right <= second.left,
      inside: shown.right <= first.right,
      cut: name.scrollWidth > name.clientWidth && getComputedStyle(name).textOverflow === 'ellipsis',
    };
  });
  assert.deepEqual(facts, { clear: true, inside: true, cut: true });
  await session.shot('graph-editor-long-recorded-label');
});

test("the canvas's own controls and overview map are labelled in Chinese", async (t) => {
  const session = await suite.open(t, { fixture: 'graph-editor-uncatalogued', desktop: false, viewport: { width: 1280, height: 860 } });
  const { page } = session;
  const controls = page.locator('.react-flow__controls');
  await controls.locator('button').first().waitFor();
  const buttons = await controls
    .locator('button')
    .evaluateAll((found) => found.map((button) => [button.getAttribute('title'), button.getAttribute('aria-label')]));
  assert.deepEqual(buttons, [
    ['放大', '放大'],
    ['缩小', '缩小'],
    ['适应画布', '适应画布'],
    ['锁定或解锁画布', '锁定或解锁画布'],
  ]);
  assert.equal(await controls.getAttribute('aria-label'), '画布控制');
  assert.equal(await page.locator('.react-flow__minimap-svg title').textContent(), '流程图缩略图');
  await page.locator('.react-flow__controls-fitview').hover();
  await session.shot('graph-editor-canvas-controls');
});
