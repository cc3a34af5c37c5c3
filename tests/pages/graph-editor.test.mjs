// The graph editor in a real browser: adding from the palette, renaming with
// rewiring and the completeness list.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { pageSuite } from './harness/suite.mjs';

const suite = pageSuite(import.meta.url);

const graphOf = async (page) => JSON.parse(await page.getByTestId('graph').textContent());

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
  assert.equal(await idField.inputValue(), 'a_b');
  await page.getByText('2 处待完善').waitFor();
  await session.shot('graph-editor-one-node');
});
