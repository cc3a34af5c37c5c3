// The canvas takes a node or connection object it was given before as it is,
// and reads and redraws every new one. Handing it the earlier object of each
// card or connection that did not change keeps an edit, a selection or a
// measurement from redrawing the whole graph: only what changed is new.
import type { Edge } from '@xyflow/react';

import type { CanvasNode } from './canvasModel';

/**
 * A keeper of the objects last handed out: each call gives `items` with every
 * item that equals (`same`) the earlier item of its id replaced by that
 * earlier object.
 */
export function unchangedKeeper<T extends { id: string }>(same: (earlier: T, now: T) => boolean): (items: readonly T[]) => T[] {
  let earlier = new Map<string, T>();
  return (items) => {
    const kept = items.map((item) => {
      const before = earlier.get(item.id);
      return before !== undefined && same(before, item) ? before : item;
    });
    earlier = new Map(kept.map((item) => [item.id, item]));
    return kept;
  };
}

const sameExits = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((exit, index) => exit === b[index]);

/** Two cards draw alike: same place, size, selection and shown text, entry tag and exits. */
export function sameCard(a: CanvasNode, b: CanvasNode): boolean {
  return (
    a.position.x === b.position.x &&
    a.position.y === b.position.y &&
    a.selected === b.selected &&
    a.measured?.width === b.measured?.width &&
    a.measured?.height === b.measured?.height &&
    a.data.label === b.data.label &&
    a.data.typeLine === b.data.typeLine &&
    a.data.effect === b.data.effect &&
    a.data.entry === b.data.entry &&
    sameExits(a.data.exits, b.data.exits)
  );
}

/** A connection's id names its source, exit and target, from which all of it is drawn. */
export const sameConnection = (a: Edge, b: Edge) => a.id === b.id;
