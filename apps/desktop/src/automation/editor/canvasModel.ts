// What the canvas draws of a graph: a card per node (its label, type line,
// effect, the entry tag and its exits) and a connection per connected exit.
import type { Edge, Node } from '@xyflow/react';

import { EXIT_CANVAS_LABELS, effectLabels, exitTarget, type AutomationGraph, type ExitName } from '../../automation-engine';
import type { Catalogue } from './catalogue';
import { edgeId, gridPosition } from './graphEdits';
import { shownNodeLabel } from './nodeDisplay';

export interface CanvasNodeData extends Record<string, unknown> {
  label: string;
  typeLine: string;
  effect: string;
  entry: boolean;
  exits: string[];
}

export type CanvasNode = Node<CanvasNodeData>;

/** The exits a node's card offers: its type's, then any other it is connected by. */
function nodeExits(typeExits: readonly string[], next: AutomationGraph['nodes'][number]['next']): string[] {
  const connected = Object.keys(next).filter((exit) => exitTarget(next, exit) !== null && !typeExits.includes(exit));
  return [...typeExits, ...connected];
}

/** The node cards, at their stored place or on the grid, `selected` marked. */
export function canvasNodes(graph: AutomationGraph, catalogue: Catalogue, selected: string | null): CanvasNode[] {
  return graph.nodes.map((node, index) => {
    const def = catalogue.exact(node.type, node.version) ?? catalogue.newestOf(node.type);
    return {
      id: node.id,
      type: 'automation',
      position: graph.layout?.[node.id] ?? gridPosition(index),
      selected: node.id === selected,
      data: {
        label: shownNodeLabel(node, catalogue),
        typeLine: node.type,
        effect: effectLabels(def?.effect).canvas,
        entry: graph.entry === node.id,
        exits: nodeExits(def?.edges ?? [], node.next),
      },
    };
  });
}

/** One smooth-step connection per connected exit, labelled unless it is "success". */
export function canvasEdges(graph: AutomationGraph): Edge[] {
  return graph.nodes.flatMap((node) =>
    Object.keys(node.next)
      .filter((exit) => exitTarget(node.next, exit) !== null)
      .map((exit) => {
        const target = node.next[exit];
        return {
          id: edgeId(node.id, exit, target),
          source: node.id,
          sourceHandle: exit,
          target,
          type: 'smoothstep',
          label: exit === 'success' ? undefined : (EXIT_CANVAS_LABELS[exit as ExitName] ?? exit),
        };
      }),
  );
}
