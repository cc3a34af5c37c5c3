// A graph received again (the service's answer to a save) laid over the graph
// the editor holds: every node that is alike keeps the held object, and a
// graph alike in whole is the held graph itself. The canvas and the checks
// then see a save as what it changed, mostly nothing, not as a new graph.
import type { AutomationGraph } from '../../automation-engine';
import { sameJson } from '../../foundation/sameJson';

export function keepUnchangedNodes(held: AutomationGraph, received: AutomationGraph): AutomationGraph {
  if (sameJson(held, received)) return held;
  const heldById = new Map(held.nodes.map((node) => [node.id, node]));
  return {
    ...received,
    nodes: received.nodes.map((node) => {
      const before = heldById.get(node.id);
      return before !== undefined && sameJson(before, node) ? before : node;
    }),
  };
}
