// @vitest-environment node
import { describe, expect, it } from 'vitest';

import type { AutomationGraph, NodeTypeDefinition } from '../../automation-engine';
import { cardKeeper, edgeKeeper, type CardView } from './canvasModel';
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

  it('hands a card whose exits changed on without its size until the canvas has measured it again', () => {
    const keep = cardKeeper();
    const graph = chain(3);
    const size = { width: 180, height: 70 };
    keep(graph, catalogue, { ...view, measured: { n1: size } });
    const changed = changeNodeType(graph, catalogue, 'n1', 'flow.condition');
    expect(keep(changed, catalogue, { ...view, measured: { n1: size } })[1].measured).toBeUndefined();
    expect(keep(changed, catalogue, { ...view, measured: { n1: size }, selected: 'n1' })[1].measured).toBeUndefined();
    const measuredAgain = { width: 180, height: 70 };
    expect(keep(changed, catalogue, { ...view, measured: { n1: measuredAgain } })[1].measured).toBe(measuredAgain);
    // A change that leaves the exits as they were keeps the size.
    const edited = setConfigValue(changed, 'n1', 'selector', '#y');
    expect(keep(edited, catalogue, { ...view, measured: { n1: measuredAgain } })[1].measured).toBe(measuredAgain);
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
    // While only the first cards are shown, a connection shows once both its ends do.
    expect(keep(graph.nodes, new Set(['n0', 'n1'])).map((edge) => edge.id)).toEqual(['n0:success:n1']);
  });
});
