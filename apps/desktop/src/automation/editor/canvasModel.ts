// What the canvas draws of a graph: a card per node (its label, type line,
// effect, the entry tag and its exits) and a connection per connected exit.
// The canvas reads and redraws every object it has not been given before, so
// both are kept between calls: a node that an edit left alone (the same
// object, see graphEdits) keeps its card and its connections, and a card that
// only moved or was selected keeps its data. An action then costs the canvas
// what it changed, not what the graph holds.
import { Position, type Edge, type Node, type NodeHandle } from '@xyflow/react';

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
}

const sameItems = <T>(a: readonly T[], b: readonly T[]) => a.length === b.length && a.every((item, index) => item === b[index]);
const edgeIds = (edges: readonly Edge[]) => edges.map((edge) => edge.id);
const samePlace = (a: CanvasPosition, b: CanvasPosition) => a.x === b.x && a.y === b.y;
const sameSize = (a: Partial<Size> | undefined, b: Partial<Size> | undefined) => a?.width === b?.width && a?.height === b?.height;

/**
 * The size a card is assumed to have until the canvas has measured it: that
 * of a card whose label fits its least width, three lines of text (see
 * graphEditor.css), as most of a recording's are.
 */
export const CARD_SIZE: Size = { width: 170, height: 74 };

/**
 * Whether a measured size is the assumed one but for how the engine rounds
 * its lines: the card is then drawn as assumed, and taking its size in would
 * hand the canvas every card anew as it first draws it.
 */
export const isAssumedSize = ({ width, height }: Size) =>
  Math.abs(width - CARD_SIZE.width) <= 1 && Math.abs(height - CARD_SIZE.height) <= 1;

/**
 * The table of measured sizes with the canvas's report of `sizes` taken in;
 * the same table when the report changes nothing. A size that is the assumed
 * one but for rounding is left out: the card keeps the assumed size.
 */
export function takeSizes(old: Record<string, Size>, sizes: Record<string, Size>): Record<string, Size> {
  let next = old;
  for (const [id, size] of Object.entries(sizes)) {
    const assumed = isAssumedSize(size);
    if (assumed ? !(id in next) : next[id]?.width === size.width && next[id]?.height === size.height) continue;
    if (next === old) next = { ...old };
    if (assumed) delete next[id];
    else next[id] = size;
  }
  return next;
}

/** A handle's width and height, as the canvas's style sheet draws it. */
const HANDLE_SIZE = 6;

/**
 * Where a card of `size` has its handles, as CanvasNodeCard places them: the
 * input at the middle of its left side, the exits down its right side at even
 * spaces, each handle centred on the side.
 */
export function cardHandles(exits: readonly string[], size: Size): NodeHandle[] {
  const half = HANDLE_SIZE / 2;
  const handle = { width: HANDLE_SIZE, height: HANDLE_SIZE };
  return [
    { ...handle, id: null, type: 'target', position: Position.Left, x: -half, y: size.height / 2 - half },
    ...exits.map((exit, index) => ({
      ...handle,
      id: exit,
      type: 'source' as const,
      position: Position.Right,
      x: size.width - half,
      y: (size.height * (index + 1)) / (exits.length + 1) - half,
    })),
  ];
}

/**
 * A keeper of the cards last handed to the canvas: each call gives the cards
 * of the graph's first `view.count` nodes at their stored place (else on the
 * grid), each the earlier object where nothing about it changed.
 *
 * Every card is handed on with a size, the one measured or else an assumed
 * one, and with its handles placed for that size. The canvas then draws a
 * card only when it is in view, measures it then (its size is taken in, see
 * useGraphEditor), and draws the connections to a card wherever it is, also
 * from exits it has just been given. A card handed on without a size would
 * be drawn, out of view too, just to be measured: opening a large graph drew
 * every card once.
 */
export function cardKeeper(): (graph: AutomationGraph, catalogue: Catalogue, view: CardView) => CanvasNode[] {
  let earlier = new Map<string, KeptCard>();
  return (graph, catalogue, { count, selected, dragged, measured }) => {
    const now = new Map<string, KeptCard>();
    const cards = graph.nodes.slice(0, count).map((node, index) => {
      const entry = graph.entry === node.id;
      const position = dragged[node.id] ?? graph.layout?.[node.id] ?? gridPosition(index);
      const isSelected = node.id === selected;
      const size = measured[node.id] ?? CARD_SIZE;
      const before = earlier.get(node.id);
      const sameData = before !== undefined && before.node === node && before.entry === entry && before.catalogue === catalogue;
      const data = sameData ? before.card.data : cardData(node, catalogue, entry);
      const card =
        sameData && samePlace(before.card.position, position) && before.card.selected === isSelected && sameSize(before.card.measured, size)
          ? before.card
          : {
              id: node.id,
              type: 'automation',
              position,
              selected: isSelected,
              measured: size,
              handles: cardHandles(data.exits, size),
              data,
            };
      now.set(node.id, { node, entry, catalogue, card });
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
 */
export function edgeKeeper(): (nodes: readonly AutomationNode[]) => Edge[] {
  const byNode = new WeakMap<AutomationNode, Edge[]>();
  let byId = new Map<string, Edge[]>();
  let last: Edge[] = [];
  return (nodes) => {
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
    if (!sameItems(all, last)) last = all;
    return last;
  };
}
