import { describe, expect, it } from 'vitest';

import { freeSpot, linkRects, NODE_SIZE, wantedInView, type Rect } from './freeSpot';

const node = (x: number, y: number): Rect => ({ x, y, ...NODE_SIZE });
const overlaps = (a: Rect, b: Rect) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

// Two nodes side by side, connected: a at (100, 150), b at (500, 150).
const nodes = new Map([
  ['a', node(100, 150)],
  ['b', node(500, 150)],
]);
const links = [{ source: 'a', target: 'b' }];

describe('free spot for a new node', () => {
  it.each([
    { case: 'open canvas: the wanted point', wanted: { x: 100, y: 400 }, same: true },
    { case: 'on top of a node', wanted: { x: 120, y: 170 }, same: false },
    { case: 'on the connection between two nodes', wanted: { x: 330, y: 170 }, same: false },
  ])('$case', ({ wanted, same }) => {
    const spot = freeSpot(wanted, nodes, links);
    if (same) expect(spot).toEqual(wanted);
    else expect(spot).not.toEqual(wanted);
    const box = { ...spot, ...NODE_SIZE };
    const taken = [...nodes.values(), ...linkRects(nodes.get('a')!, nodes.get('b')!)];
    expect(taken.filter((rect) => overlaps(box, rect))).toEqual([]);
  });
});

describe('where a node added without a drop point is wanted', () => {
  const view = { x: 1000, y: 40000, width: 1000, height: 600 };
  it.each([
    { case: 'the add point, a node there in view', point: { x: 1200, y: 40100 }, wanted: { x: 1200, y: 40100 } },
    { case: 'the add point far beyond the view: the middle of the view', point: { x: 48180, y: 48140 }, wanted: { x: 1405, y: 40258 } },
    { case: 'the add point partly out of view: the middle of the view', point: { x: 1900, y: 40100 }, wanted: { x: 1405, y: 40258 } },
  ])('$case', ({ point, wanted }) => {
    expect(wantedInView(point, view)).toEqual(wanted);
  });
});
