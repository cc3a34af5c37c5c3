// The graph editor's canvas with the pointer: a palette item dropped on the
// canvas, an exit dragged to another node's entry, a node's type changed in
// the inspector, and full screen left with Escape.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { pageSuite } from './harness/suite.mjs';

const suite = pageSuite(import.meta.url);

const graphOf = async (page) => JSON.parse(await page.getByTestId('graph').textContent());
const waitForGraph = (page, check) =>
  page.waitForFunction((source) => {
    const graph = JSON.parse(document.querySelector('[data-testid=graph]')?.textContent ?? 'null');
    return graph !== null && new Function('graph', `return (${source})(graph)`)(graph);
  }, check.toString());

test('canvas: drop from the palette, connect an exit, change a type, full screen and Escape', async (t) => {
  const session = await suite.open(t, { fixture: 'graph-editor', desktop: false, viewport: { width: 1280, height: 860 } });
  const { page } = session;
  await page.getByRole('button', { name: /^条件判断/ }).click();
  const canvas = page.locator('.graph-canvas');
  const box = await canvas.boundingBox();
  await page.getByRole('button', { name: /^点击元素/ }).dragTo(canvas, { targetPosition: { x: box.width / 2, y: 60 } });
  await waitForGraph(page, (graph) => graph.nodes.length === 2);
  const [condition, click] = (await graphOf(page)).nodes;
  assert.deepEqual([condition.type, click.type], ['flow.condition', 'browser.click']);

  // The condition's "true" exit dragged onto the click node's entry.
  const nodeOnCanvas = (id) => page.locator(`.react-flow__node[data-id="${id}"]`);
  const centre = async (locator) => {
    const { x, y, width, height } = await locator.boundingBox();
    return { x: x + width / 2, y: y + height / 2 };
  };
  const from = await centre(nodeOnCanvas(condition.id).locator('.react-flow__handle[data-handleid="true"]'));
  const to = await centre(nodeOnCanvas(click.id).locator('.react-flow__handle.target'));
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 8 });
  await page.mouse.up();
  await waitForGraph(page, (graph) => graph.nodes[0].next?.true === graph.nodes[1].id);
  await page.locator('.react-flow__edge').first().waitFor();
  await session.shot('graph-canvas-connected');

  // A new type for the click node keeps its id and the edge that leads to it.
  await nodeOnCanvas(click.id).click();
  await page.getByRole('button', { name: /^节点类型/ }).click();
  await page.getByRole('option', { name: '条件判断' }).click();
  await waitForGraph(page, (graph) => graph.nodes[1].type === 'flow.condition');
  const changed = await graphOf(page);
  assert.equal(changed.nodes[1].id, click.id);
  assert.equal(changed.nodes[0].next.true, click.id);

  // Full screen on the web is the document's; Escape leaves it.
  await page.getByRole('button', { name: '全屏显示流程图' }).click();
  await page.locator('.graph-editor-fullscreen').waitFor();
  await session.shot('graph-canvas-fullscreen');
  await page.keyboard.press('Escape');
  await page.locator('.graph-editor-fullscreen').waitFor({ state: 'detached' });
  await page.getByRole('button', { name: '全屏显示流程图' }).waitFor();
  assert.equal(await page.evaluate(() => document.fullscreenElement), null);
});

test('a node dropped on the canvas lands at the drop point, over a connection as anywhere else', async (t) => {
  const session = await suite.open(t, { fixture: 'graph-editor-connected', desktop: false, viewport: { width: 1280, height: 860 } });
  const { page } = session;
  const link = await page.locator('.react-flow__edge-path').boundingBox();
  const drop = { x: Math.round(link.x + link.width / 2), y: Math.round(link.y + link.height / 2) };
  const canvas = page.locator('.graph-canvas');
  const box = await canvas.boundingBox();
  await page.getByRole('button', { name: /^点击元素/ }).dragTo(canvas, { targetPosition: { x: drop.x - box.x, y: drop.y - box.y } });
  await waitForGraph(page, (graph) => graph.nodes.length === 3);
  const added = (await graphOf(page)).nodes[2].id;
  const shown = await page.locator(`.react-flow__node[data-id="${added}"]`).boundingBox();
  assert.ok(
    Math.abs(shown.x - drop.x) <= 2 && Math.abs(shown.y - drop.y) <= 2,
    `dropped at ${drop.x}, ${drop.y}; its card's corner at ${shown.x}, ${shown.y}`,
  );
  await session.shot('graph-canvas-dropped-on-a-connection');
});

test('a card out of view whose type changed draws the connection from its new exit', async (t) => {
  const session = await suite.open(t, { fixture: 'graph-editor-long', desktop: false, viewport: { width: 1280, height: 860 } });
  const { page } = session;
  await page.locator('.graph-canvas[aria-busy="false"]').waitFor();
  await page.locator('.react-flow__node[data-id="n0"]').waitFor();
  assert.equal(await page.locator('.react-flow__node[data-id="n39"]').count(), 0, 'the last card is out of view');

  await page.getByRole('button', { name: /^选择节点/ }).click();
  await page.getByRole('option', { name: '点击元素 · n39' }).click();
  await page.getByRole('button', { name: /^节点类型/ }).click();
  await page.getByRole('option', { name: '条件判断' }).click();
  await waitForGraph(page, (graph) => graph.nodes[39].type === 'flow.condition');
  await page.getByRole('button', { name: /^满足条件时/ }).click();
  await page.getByRole('option', { name: '点击元素 · n0' }).click();
  await waitForGraph(page, (graph) => graph.nodes[39].next.true === 'n0');
  // The connection runs from the bottom of the graph up into the view.
  await page.locator('.react-flow__edge[data-id="n39:true:n0"]').waitFor({ state: 'attached' });
  await session.shot('graph-canvas-new-exit-out-of-view');
});

test('dragging on the overview map moves the view with the pointer, and its wheel zooms the view', async (t) => {
  const session = await suite.open(t, { fixture: 'graph-editor-long', desktop: false, viewport: { width: 1280, height: 860 } });
  const { page } = session;
  await page.locator('.graph-canvas[aria-busy="false"]').waitFor();
  /** The canvas's view: where the graph's origin is drawn, and the zoom. */
  const view = () =>
    page.evaluate(() => {
      const { a, e, f } = new DOMMatrixReadOnly(getComputedStyle(document.querySelector('.react-flow__viewport')).transform);
      return { x: e, y: f, zoom: a };
    });
  const map = await page.locator('.react-flow__minimap-svg').boundingBox();
  const before = await view();
  // Down the map: the view moves down the graph, so the graph moves up the canvas.
  await page.mouse.move(map.x + map.width / 2, map.y + 20);
  await page.mouse.down();
  await page.mouse.move(map.x + map.width / 2, map.y + 60, { steps: 4 });
  await page.mouse.up();
  const dragged = await view();
  assert.ok(dragged.y < before.y - 100 && dragged.x === before.x && dragged.zoom === before.zoom, JSON.stringify({ before, dragged }));
  await page.mouse.move(map.x + map.width / 2, map.y + map.height / 2);
  await page.mouse.wheel(0, -200);
  await page.waitForFunction((zoom) => {
    const matrix = new DOMMatrixReadOnly(getComputedStyle(document.querySelector('.react-flow__viewport')).transform);
    return matrix.a > zoom;
  }, dragged.zoom);
  assert.equal(await page.evaluate(() => window.scrollY), 0, 'the page does not scroll under the map');
});
