// Where a new node goes on the canvas: at the wanted point when nothing is
// there, else at the nearest point of a grid around it where the node touches
// no other node and no connection.
import type { CanvasPosition } from '../../automation-engine';

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Link {
  source: string;
  target: string;
}

/** The size assumed for a node the canvas has not measured yet. */
export const NODE_SIZE = { width: 190, height: 84 };
const MARGIN = 16;
const STEP = 30;
const REACH = 30;

/** Whether `box` lies wholly inside `area`. */
export const inside = (box: Rect, area: Rect) =>
  box.x >= area.x && box.y >= area.y && box.x + box.width <= area.x + area.width && box.y + box.height <= area.y + area.height;

/**
 * Where a node added without a drop point is wanted, for the part of the
 * canvas in `view`: at `point` (the add point for the graph's size) when a
 * node there is in view, else in the middle of the view. A large graph's add
 * point lies far beyond its nodes (24 px further for every node, 48,000 px at
 * 2,000 nodes), where the person would see nothing of the node they added.
 */
export function wantedInView(point: CanvasPosition, view: Rect, size: { width: number; height: number } = NODE_SIZE): CanvasPosition {
  if (inside({ ...point, ...size }, view)) return point;
  return { x: Math.round(view.x + (view.width - size.width) / 2), y: Math.round(view.y + (view.height - size.height) / 2) };
}

const overlaps = (a: Rect, b: Rect) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

const span = (x1: number, y1: number, x2: number, y2: number): Rect => ({
  x: Math.min(x1, x2),
  y: Math.min(y1, y2),
  width: Math.abs(x2 - x1) || 1,
  height: Math.abs(y2 - y1) || 1,
});

/**
 * The parts of the canvas a connection covers. A forward connection runs as a
 * step: out of the source's right side, across at half way, into the
 * target's left side; one that runs backwards loops around, so all the space
 * between its ends counts.
 */
export function linkRects(source: Rect, target: Rect): Rect[] {
  const sx = source.x + source.width;
  const sy = source.y + source.height / 2;
  const tx = target.x;
  const ty = target.y + target.height / 2;
  if (tx < sx) return [span(tx, Math.min(source.y, target.y), sx, Math.max(source.y + source.height, target.y + target.height))];
  const mx = (sx + tx) / 2;
  return [span(sx, sy, mx, sy), span(mx, sy, mx, ty), span(mx, ty, tx, ty)];
}

/** The free point nearest to `wanted` for a node of `size` among `nodes` (by id) and the `links` between them. */
export function freeSpot(
  wanted: CanvasPosition,
  nodes: ReadonlyMap<string, Rect>,
  links: readonly Link[],
  size: { width: number; height: number } = NODE_SIZE,
): CanvasPosition {
  // Only what lies in the searched square can be in the way: a large graph's
  // other nodes are left out once, not tried again for every candidate point.
  const searched = {
    x: wanted.x - REACH * STEP - MARGIN,
    y: wanted.y - REACH * STEP - MARGIN,
    width: 2 * (REACH * STEP + MARGIN) + size.width,
    height: 2 * (REACH * STEP + MARGIN) + size.height,
  };
  const all: Rect[] = [...nodes.values()];
  for (const link of links) {
    const source = nodes.get(link.source);
    const target = nodes.get(link.target);
    if (source && target && source !== target) all.push(...linkRects(source, target));
  }
  const taken = all.filter((rect) => overlaps(searched, rect));
  const free = (at: CanvasPosition) => {
    const box = { x: at.x - MARGIN, y: at.y - MARGIN, width: size.width + 2 * MARGIN, height: size.height + 2 * MARGIN };
    return !taken.some((rect) => overlaps(box, rect));
  };
  if (free(wanted)) return wanted;
  const candidates: CanvasPosition[] = [];
  for (let dx = -REACH; dx <= REACH; dx++) {
    for (let dy = -REACH; dy <= REACH; dy++) candidates.push({ x: wanted.x + dx * STEP, y: wanted.y + dy * STEP });
  }
  const distance = (at: CanvasPosition) => (at.x - wanted.x) ** 2 + (at.y - wanted.y) ** 2;
  candidates.sort((a, b) => distance(a) - distance(b));
  return candidates.find(free) ?? wanted;
}
