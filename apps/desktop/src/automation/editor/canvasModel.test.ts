// @vitest-environment node
import { describe, expect, it } from 'vitest';

import type { AutomationGraph, NodeTypeDefinition } from '../../automation-engine';
import { CARD_SIZE, cardKeeper, edgeKeeper, takeSizes, type CanvasNode, type CardView } from './canvasModel';
import { buildCatalogue } from './catalogue';
import { changeNodeType, deleteNode, moveNode, setConfigValue, setExit } from './graphEdits';

const click: NodeTypeDefinition = {
  type: 'browser.click',
  version: 1,
  configSchema: { properties: {} },
  defaultConfig: {},
  edges: ['success'],
};
const condition: NodeTypeDefinition = { ...click, type: 'flow.condition', edges: ['true', 'false'] };
const catalogue = buildCatalogue([click, condition]);

/** A chain of `size` click nodes, each connected to the next, laid out in a row. */
function chain(size: number): AutomationGraph {
  const nodes = Array.from({ length: size }, (_, index) => ({
    id: `n${index}`,
    type: 'browser.click',
    version: 1,
    config: { selector: `#${index}` },
    next: index + 1 < size ? { success: `n${index + 1}` } : ({} as Record<string, string>),
  }));
  const layout = Object.fromEntries(nodes.map((node, index) => [node.id, { x: index * 300, y: 100 }]));
  return { schemaVersion: 1, entry: 'n0', nodes, layout };
}

const view: CardView = { count: Infinity, selected: null, dragged: {}, measured: {} };

describe('the cards and connections handed to the canvas', () => {
  // Each change with the cards it gives anew; every other card is the earlier object.
  it.each<[string, (g: AutomationGraph) => AutomationGraph, Partial<CardView>, string[]]>([
    ['a selection', (g) => g, { selected: 'n2' }, ['n2']],
    ['a drag step', (g) => g, { dragged: { n3: { x: 5, y: 5 } } }, ['n3']],
    ['a measurement', (g) => g, { measured: { n1: { width: 180, height: 70 } } }, ['n1']],
    ['a move written into the graph', (g) => moveNode(g, 'n4', { x: 1, y: 1 }), {}, ['n4']],
    ['a config edit', (g) => setConfigValue(g, 'n1', 'selector', '#x'), {}, ['n1']],
    ['a deleted node', (g) => deleteNode(g, 'n2'), {}, ['n1']],
  ])('%s gives new cards only for what it changed', (_change, edit, shown, remade) => {
    const keep = cardKeeper();
    const graph = chain(6);
    const before = new Map(keep(graph, catalogue, view).map((card) => [card.id, card]));
    const after = keep(edit(graph), catalogue, { ...view, ...shown });
    expect(after.filter((card) => before.get(card.id) !== card).map((card) => card.id)).toEqual(remade);
  });

  it('hands every card on with a size and its handles placed for it: assumed until measured, again at once when its exits change', () => {
    const keep = cardKeeper();
    const graph = chain(3);
    const handlesOf = (card: CanvasNode) => card.handles?.map(({ id, type, x, y }) => [id, type, x, y]);
    const [unmeasured] = keep(graph, catalogue, view);
    expect(unmeasured.measured).toEqual(CARD_SIZE);
    expect(handlesOf(unmeasured)).toEqual([
      [null, 'target', -3, CARD_SIZE.height / 2 - 3],
      ['success', 'source', CARD_SIZE.width - 3, CARD_SIZE.height / 2 - 3],
    ]);
    const size = { width: 180, height: 70 };
    const measuredCard = keep(graph, catalogue, { ...view, measured: { n1: size } })[1];
    expect(measuredCard.measured).toBe(size);
    const changed = keep(changeNodeType(graph, catalogue, 'n1', 'flow.condition'), catalogue, { ...view, measured: { n1: size } })[1];
    expect(changed.measured).toBe(size);
    expect(handlesOf(changed)).toEqual([
      [null, 'target', -3, 32],
      ['true', 'source', 177, 70 / 3 - 3],
      ['false', 'source', 177, (2 * 70) / 3 - 3],
    ]);
  });

  it('keeps the connection list while no connection changes, and gives a new one when one does', () => {
    const keep = edgeKeeper();
    const graph = chain(4);
    const first = keep(graph.nodes);
    expect(first.map((edge) => edge.id)).toEqual(['n0:success:n1', 'n1:success:n2', 'n2:success:n3']);
    expect(keep(setConfigValue(graph, 'n1', 'selector', '#x').nodes)).toBe(first);
    const rewired = keep(setExit(graph, 'n1', 'success', 'n3').nodes);
    expect(rewired.map((edge) => edge.id)).toEqual(['n0:success:n1', 'n1:success:n3', 'n2:success:n3']);
    expect(rewired[0]).toBe(first[0]);
  });

  it.each([
    {
      case: 'the assumed size but for rounding, none kept: the same table',
      sizes: { n1: { width: 170, height: 73 } },
      kept: {},
      same: true,
    },
    { case: 'another size: kept', sizes: { n1: { width: 240, height: 74 } }, kept: { n1: { width: 240, height: 74 } }, same: false },
    {
      case: 'the assumed size after another: the kept one dropped',
      old: { n1: { width: 240, height: 74 } },
      sizes: { n1: { width: 170, height: 74 } },
      kept: {},
      same: false,
    },
    {
      case: 'the size kept already: the same table',
      old: { n1: { width: 240, height: 74 } },
      sizes: { n1: { width: 240, height: 74 } },
      same: true,
    },
  ])('takes measured sizes in: $case', ({ old = {}, sizes, kept, same }) => {
    const taken = takeSizes(old, sizes);
    expect(taken === old).toBe(same);
    if (kept) expect(taken).toEqual(kept);
  });
});
