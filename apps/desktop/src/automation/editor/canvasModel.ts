// What the canvas draws of a graph: a card per node (its label, type line,
// effect, the entry tag and its exits) and a connection per connected exit.
// The canvas reads and redraws every object it has not been given before, so
// both are kept between calls: a node that an edit left alone (the same
// object, see graphEdits) keeps its card and its connections, and a card that
// only moved or was selected keeps its data. An action then costs the canvas
// what it changed, not what the graph holds.
import type { Edge, Node } from '@xyflow/react';

import {
  EXIT_CANVAS_LABELS,
  effectLabels,
  exitTarget,
  type AutomationGraph,
  type AutomationNode,
  type CanvasPosition,
  type ExitName,
} from '../../automation-engine';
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

export type Size = { width: number; height: number };

/** The exits a node's card offers: its type's, then any other it is connected by. */
function nodeExits(typeExits: readonly string[], next: AutomationNode['next']): string[] {
  const connected = Object.keys(next).filter((exit) => exitTarget(next, exit) !== null && !typeExits.includes(exit));
  return [...typeExits, ...connected];
}

/** What a node's card shows. */
export function cardData(node: AutomationNode, catalogue: Catalogue, entry: boolean): CanvasNodeData {
  const def = catalogue.exact(node.type, node.version) ?? catalogue.newestOf(node.type);
  return {
    label: shownNodeLabel(node, catalogue),
    typeLine: node.type,
    effect: effectLabels(def?.effect).canvas,
    entry,
    exits: nodeExits(def?.edges ?? [], node.next),
  };
}

/** One smooth-step connection per connected exit of a node, labelled unless it is "success". */
export function nodeEdges(node: AutomationNode): Edge[] {
  return Object.keys(node.next)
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
    });
}

/** Where the cards are and how they are shown apart from their nodes. */
export interface CardView {
  /** How many of the graph's nodes have a card yet (a large graph's come in slices). */
  count: number;
  selected: string | null;
  /** Places of cards being dragged, over their stored place. */
  dragged: Readonly<Record<string, CanvasPosition>>;
  /** The sizes the canvas measured; a card keeps its size so that the canvas need not measure it again. */
  measured: Readonly<Record<string, Size>>;
}

interface KeptCard {
  node: AutomationNode;
  entry: boolean;
  catalogue: Catalogue;
  card: CanvasNode;
  /** The size measured before the card's exits last changed, not handed on until the canvas measured the card again. */
  staleSize?: Size;
}

const sameItems = <T>(a: readonly T[], b: readonly T[]) => a.length === b.length && a.every((item, index) => item === b[index]);
const edgeIds = (edges: readonly Edge[]) => edges.map((edge) => edge.id);
const samePlace = (a: CanvasPosition, b: CanvasPosition) => a.x === b.x && a.y === b.y;
const sameSize = (a: Partial<Size> | undefined, b: Partial<Size> | undefined) => a?.width === b?.width && a?.height === b?.height;

/**
 * A keeper of the cards last handed to the canvas: each call gives the cards
 * of the graph's first `view.count` nodes at their stored place (else on the
 * grid), each the earlier object where nothing about it changed.
 *
 * The canvas keeps a card's measured handles while the card is out of view,
 * and measures them again only for a card handed on without its size. A card
 * whose exits changed (the type changed, perhaps while out of view) is handed
 * on so until the canvas has measured it again: else the connection from a
 * new exit would never be drawn. A card is never measured twice for nothing:
 * doing that on every card's first showing once made opening a large graph
 * take the square of its size.
 */
export function cardKeeper(): (graph: AutomationGraph, catalogue: Catalogue, view: CardView) => CanvasNode[] {
  let earlier = new Map<string, KeptCard>();
  return (graph, catalogue, { count, selected, dragged, measured }) => {
    const now = new Map<string, KeptCard>();
    const cards = graph.nodes.slice(0, count).map((node, index) => {
      const entry = graph.entry === node.id;
      const position = dragged[node.id] ?? graph.layout?.[node.id] ?? gridPosition(index);
      const isSelected = node.id === selected;
      const before = earlier.get(node.id);
      const sameData = before !== undefined && before.node === node && before.entry === entry && before.catalogue === catalogue;
      const data = sameData ? before.card.data : cardData(node, catalogue, entry);
      const exitsChanged = before !== undefined && !sameItems(before.card.data.exits, data.exits);
      const staleSize = exitsChanged ? measured[node.id] : before?.staleSize;
      const size = measured[node.id] === staleSize ? undefined : measured[node.id];
      const card =
        sameData && samePlace(before.card.position, position) && before.card.selected === isSelected && sameSize(before.card.measured, size)
          ? before.card
          : { id: node.id, type: 'automation', position, selected: isSelected, measured: size, data };
      now.set(node.id, { node, entry, catalogue, card, staleSize: size === undefined ? staleSize : undefined });
      return card;
    });
    earlier = now;
    return cards;
  };
}

/**
 * A keeper of the connections last handed to the canvas: each call gives the
 * connections out of `nodes`. A node met before keeps its connections, and so
 * does a changed node whose connections are the same (a connection's id names
 * all of it); when no connection changed, the earlier list itself is given.
 * While only some cards are shown (`shown`), a connection shows once both its
 * ends do.
 */
export function edgeKeeper(): (nodes: readonly AutomationNode[], shown?: ReadonlySet<string>) => Edge[] {
  const byNode = new WeakMap<AutomationNode, Edge[]>();
  let byId = new Map<string, Edge[]>();
  let last: Edge[] = [];
  return (nodes, shown) => {
    const nowById = new Map<string, Edge[]>();
    const all: Edge[] = [];
    for (const node of nodes) {
      let edges = byNode.get(node);
      if (edges === undefined) {
        const made = nodeEdges(node);
        const before = byId.get(node.id);
        edges = before !== undefined && sameItems(edgeIds(before), edgeIds(made)) ? before : made;
        byNode.set(node, edges);
      }
      nowById.set(node.id, edges);
      all.push(...edges);
    }
    byId = nowById;
    const given = shown ? all.filter((edge) => shown.has(edge.source) && shown.has(edge.target)) : all;
    if (!sameItems(given, last)) last = given;
    return last;
  };
}
