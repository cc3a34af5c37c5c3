// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { dropMove, dropPosition, keyboardMove, rootDropMove } from './dropZone';
import { moveGroup, type Group } from './groupTree';

function group(id: string, direct: number, children: Group[] = [], parentGroupId: string | null = null, sortOrder = 0): Group {
  const placed = children.map((child, index) => ({ ...child, parentGroupId: id, sortOrder: index }));
  const total = direct + placed.reduce((sum, child) => sum + child.totalAccountCount, 0);
  return { id, name: id.toUpperCase(), parentGroupId, sortOrder, children: placed, directAccountCount: direct, totalAccountCount: total };
}

// P (1 direct) with children a (2), b (3), c (4, with child c1 of 5); Q at the top with 7.
function tree(): Group[] {
  return [group('p', 1, [group('a', 2), group('b', 3), group('c', 4, [group('c1', 5)])]), { ...group('q', 7), sortOrder: 1 }];
}

const shape = (groups: Group[]): unknown =>
  groups.map((g) => [g.id, g.sortOrder, g.totalAccountCount, ...(g.children.length ? [shape(g.children)] : [])]);

describe('moveGroup', () => {
  it('moves the last of three siblings first, renumbers 0, 1, 2 and keeps the parent total', () => {
    const moved = moveGroup(tree(), 'c', { parentGroupId: 'p', sortOrder: 0 });
    expect(shape(moved)).toEqual([
      [
        'p',
        0,
        15,
        [
          ['c', 0, 9, [['c1', 0, 5]]],
          ['a', 1, 2],
          ['b', 2, 3],
        ],
      ],
      ['q', 1, 7],
    ]);
  });

  it('re-parents with totals recomputed, old siblings keeping their numbers', () => {
    const moved = moveGroup(tree(), 'a', { parentGroupId: 'q', sortOrder: 99 });
    expect(shape(moved)).toEqual([
      [
        'p',
        0,
        13,
        [
          ['b', 1, 3],
          ['c', 2, 9, [['c1', 0, 5]]],
        ],
      ],
      ['q', 1, 9, [['a', 0, 2]]],
    ]);
    expect(moved[1].children[0].parentGroupId).toBe('q');
  });

  it.each([
    ['no sortOrder', { parentGroupId: 'q' }],
    ['no parentGroupId', { sortOrder: 0 }],
  ])('leaves the tree alone for a request with %s', (_, move) => {
    const before = tree();
    expect(moveGroup(before, 'a', move)).toBe(before);
  });
});

describe('drop zones', () => {
  it.each([
    [100, 'before'],
    [117, 'before'],
    [119, 'inside'],
    [181, 'inside'],
    [183, 'after'],
  ] as const)('pointer at %i over a row from 100 to 200 is %s', (y, position) => {
    expect(dropPosition(y, 100, 100)).toBe(position);
  });

  it.each([
    ['c before a', 'c', 'a', 'before', { parentGroupId: 'p', sortOrder: 0 }],
    ['a after b', 'a', 'b', 'after', { parentGroupId: 'p', sortOrder: 1 }],
    ['a inside q', 'a', 'q', 'inside', { parentGroupId: 'q', sortOrder: 0 }],
    ['q inside p: end of its children', 'q', 'p', 'inside', { parentGroupId: 'p', sortOrder: 3 }],
    ['a before b: same place', 'a', 'b', 'before', null],
    ['c1 inside c: same place', 'c1', 'c', 'inside', null],
    ['p onto its descendant c1', 'p', 'c1', 'inside', null],
    ['p onto itself', 'p', 'p', 'after', null],
  ] as const)('%s', (_, dragged, target, position, move) => {
    expect(dropMove(tree(), dragged, target, position)).toEqual(move);
  });

  it('the root zone moves to the end of the top level, and does nothing for the last top group', () => {
    expect(rootDropMove(tree(), 'c1')).toEqual({ parentGroupId: null, sortOrder: 2 });
    expect(rootDropMove(tree(), 'q')).toBeNull();
  });

  it.each([
    ['a', -1, null],
    ['a', 1, { parentGroupId: 'p', sortOrder: 1 }],
    ['c', 1, null],
    ['c', -1, { parentGroupId: 'p', sortOrder: 1 }],
  ] as const)('Alt+arrow on %s by %i', (id, step, move) => {
    expect(keyboardMove(tree(), id, step)).toEqual(move);
  });
});
